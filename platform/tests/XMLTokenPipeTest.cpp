#include "Foundation/XMLTokenPipe.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

// The reader given work for its waits does a step at a time while nothing is ready, looks for what
// was written after each step that did some, and reads it as soon as it is there: the steps never
// hold back a token at hand. Here the steps themselves stand for the parser, writing on the second.
TEST(XMLTokenPipe, TheReaderWorksWhileNothingIsReadyAndReadsWhatArrives)
{
    XMLTokenPipe pipe;
    int steps = 0;
    const std::function<bool()> work = [&] {
        if (++steps == 2) {
            pipe.start(3);
            pipe.end();
            pipe.finish(true);
        }
        return true;
    };
    pipe.setWorkWhileWaiting(&work);
    const XMLTokenPipe::Token first = pipe.next();
    EXPECT_EQ(first.kind, XMLTokenPipe::Kind::Start);
    EXPECT_EQ(first.tag, 3);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(pipe.next().kind, XMLTokenPipe::Kind::End);
    EXPECT_EQ(pipe.next().kind, XMLTokenPipe::Kind::Finished);
    EXPECT_EQ(steps, 2);
    pipe.close();
}

// Work that has nothing to do leaves the reader to wait for the writer as it would without it,
// asking once for each wait, not over and over.
TEST(XMLTokenPipe, TheReaderWaitsOnceItsWorkIsDone)
{
    XMLTokenPipe pipe;
    int asked = 0;
    const std::function<bool()> nothing = [&asked] {
        ++asked;
        return false;
    };
    pipe.setWorkWhileWaiting(&nothing);
    std::thread writer([&pipe] {
        pipe.start(1);
        pipe.text("value", 5);
        pipe.end();
        pipe.finish(true);
    });
    const XMLTokenPipe::Token start = pipe.next();
    EXPECT_EQ(start.kind, XMLTokenPipe::Kind::Start);
    const XMLTokenPipe::Token text = pipe.next();
    ASSERT_EQ(text.kind, XMLTokenPipe::Kind::Text);
    EXPECT_EQ(std::string(text.text, text.length), "value");
    EXPECT_EQ(pipe.next().kind, XMLTokenPipe::Kind::End);
    EXPECT_EQ(pipe.next().kind, XMLTokenPipe::Kind::Finished);
    writer.join();
    EXPECT_LE(asked, 1);
    pipe.close();
}
