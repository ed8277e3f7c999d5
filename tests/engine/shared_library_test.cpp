// Libraries opened on first use: a missing library or symbol ends as a reason, never a null
// call; a present one hands out its functions.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/shared_library.hpp"

using engine::SharedLibrary;

TEST(SharedLibrary, BindsThePresentFunctionsAndNamesWhatIsMissing) {
    SharedLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.isOpen()) << libc.error();
    decltype(&std::strlen) length = nullptr;
    ASSERT_TRUE(libc.bind(length, "strlen")) << libc.error();
    EXPECT_EQ(length("lane"), 4u);
    EXPECT_EQ(libc.error(), "");

    decltype(&std::strlen) missing = length;
    EXPECT_FALSE(libc.bind(missing, "lanerush_no_such_function"));
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(libc.error().find("lanerush_no_such_function"), std::string::npos) << libc.error();
}

TEST(SharedLibrary, AMissingLibraryIsNotOpenAndBindsNothing) {
    SharedLibrary none("liblanerush-no-such-library.so.1");
    EXPECT_FALSE(none.isOpen());
    EXPECT_NE(none.error().find("liblanerush-no-such-library.so.1"), std::string::npos)
        << none.error();
    decltype(&std::strlen) length = &std::strlen;
    EXPECT_FALSE(none.bind(length, "strlen"));
    EXPECT_EQ(length, nullptr);
}
