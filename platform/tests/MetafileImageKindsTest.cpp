/*
 * Builds small EMF and WMF samples by hand, checks that their signatures are told apart, and then
 * loads them through Image to see that each gives no image but a reasoned error.
 */
#include "Graphics/Image.h"
#include "Graphics/MetafileImageKinds.h"

#include <gtest/gtest.h>

// EMF and WMF have slots in the registry: their bytes are recognised and answered with the
// unsupported-image error until a renderer takes the slot.
TEST(MetafileImageKinds, RecognisedMetafilesAreReportedUnsupported)
{
    QByteArray emf(88, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    const QByteArray placeable = QByteArrayLiteral("\xd7\xcd\xc6\x9a\0\0\0\0\0\0\x10\0\x10\0\x60\0\0\0\0\0");
    const QByteArray standard = QByteArrayLiteral("\x01\0\x09\0\0\x03\x20\0\0\0");
    EXPECT_TRUE(MetafileImageKinds::isEMFData(emf));
    // The signature written above fills bytes 40 to 43, so 44 bytes are needed to see it; 43 cut
    // off its last letter.
    EXPECT_FALSE(MetafileImageKinds::isEMFData(emf.left(43)));
    EXPECT_TRUE(MetafileImageKinds::isWMFData(placeable));
    EXPECT_TRUE(MetafileImageKinds::isWMFData(standard));
    EXPECT_FALSE(MetafileImageKinds::isWMFData(emf));

    ImageRep::registerImageRepClass(MetafileImageKinds::emfImageRepKind());
    for (const QByteArray& data : {emf, placeable, standard}) {
        KMError error;
        EXPECT_FALSE(Image::imageWithData(data, {}, &error));
        EXPECT_EQ(error.code(), ImageErrorUnsupported);
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    }
    // These bytes carry no metafile signature, so the "wmf" hint alone has to lead to the same
    // error.
    KMError hinted;
    EXPECT_FALSE(Image::imageWithData("not a metafile", QStringLiteral("wmf"), &hinted));
    EXPECT_EQ(hinted.code(), ImageErrorUnsupported);
}
