// Masking text for feedback: the shape of the text stays (spaces, line ends, punctuation), its
// letters, digits and symbols do not.
#include "ShellTestSupport.h"

#include "shell/KMObscureText.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/SolidGraphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "Foundation/AttributedString.h"

#include <gtest/gtest.h>

TEST(KMObscureText, LettersDigitsAndSymbolsBecomeXWhileSpacesAndPunctuationStay)
{
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"Hello, world 42!", "xxxxx, xxxxx xx!"},
        {"line one\nline\ttwo.", "xxxx xxx\nxxxx\txxx."},
        {"a+b=c $5 (n\xC3\xA9)", "xxxxx xx (xx)"},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(obscureString(QString::fromUtf8(test.text)), QString::fromUtf8(test.masked)) << test.text;
    EXPECT_TRUE(obscureString(QString()).isNull());

    const QVariantMap masked = obscureUserData({
        {QStringLiteral("Client"), QStringLiteral("Acme Inc.")},
        {QStringLiteral("Tags"), QVariantList{QStringLiteral("red"), QStringLiteral("v2")}},
        {QStringLiteral("Count"), 12},
    });
    EXPECT_EQ(masked, (QVariantMap{
                          {QStringLiteral("xxxxxx"), QStringLiteral("xxxx xxx.")},
                          {QStringLiteral("xxxx"), QVariantList{QStringLiteral("xxx"), QStringLiteral("xx")}},
                          {QStringLiteral("xxxxx"), QStringLiteral("xx")},
                      }));
}

TEST(KMObscureText, ADocumentCopyKeepsItsShapeButNotItsWords)
{
    Ref<KMMorvaneDocument> document = ShellTestSupport::documentWithCanvases(1);
    document->setCreator(QStringLiteral("Ann Lee"));
    KMModel* canvas = document->models().first().get();
    canvas->setSheetTitle(QStringLiteral("Plan 2"));
    canvas->layers().first()->setName(QStringLiteral("Walls"));
    Graphic* shape = canvas->graphics().first().get();
    shape->setUserData(QVariantMap{{QStringLiteral("Room"), QStringLiteral("A-1")}});
    shape->setNotes(AttributedString(QStringLiteral("Call Bob!")));
    auto* solid = dynamic_cast<SolidGraphic*>(shape);
    ASSERT_NE(solid, nullptr);
    ASSERT_NE(solid->textArea(), nullptr);
    solid->textArea()->setContents(QStringLiteral("Hello, 42"));

    obscureText(*document);
    EXPECT_EQ(document->creator(), QStringLiteral("xxx xxx"));
    EXPECT_EQ(canvas->sheetTitle(), QStringLiteral("xxxx x"));
    EXPECT_EQ(canvas->layers().first()->name(), QStringLiteral("xxxxx"));
    EXPECT_EQ(shape->userData(), (QVariantMap{{QStringLiteral("xxxx"), QStringLiteral("x-x")}}));
    EXPECT_EQ(shape->notes().string(), QStringLiteral("xxxx xxx!"));
    EXPECT_EQ(solid->textArea()->contents()->string(), QStringLiteral("xxxxx, xx"));
}
