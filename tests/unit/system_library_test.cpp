// System libraries opened at run time: what a library or function that is
// not there makes of it.
#include <gtest/gtest.h>

#include "platform/linux/system_library.h"

namespace qh {
namespace {

TEST(SystemLibrary, OpensAndBindsWhatIsThere) {
    SystemLibrary lib("libc.so.6");
    size_t (*length)(const char*) = nullptr;
    lib.bind(length, "strlen");
    ASSERT_EQ(lib.error(), "");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("quillhaven"), 10u);
}

TEST(SystemLibrary, WhatIsMissingIsNamed) {
    struct Case {
        const char* what;
        const char* soname;
        const char* function;
        const char* errorStart;
        const char* errorHolds;  // the loader's own words, or the function's name
    };
    const Case cases[] = {
        {"no such library", "libquillhaven-missing.so.0", "strlen",
         "缺少系统组件 libquillhaven-missing.so.0: ", "cannot open shared object file"},
        {"no such function", "libc.so.6", "quillhaven_missing", "系统组件 libc.so.6 不完整：缺少 ",
         "quillhaven_missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SystemLibrary lib(c.soname);
        int (*fn)() = nullptr;
        lib.bind(fn, c.function);
        EXPECT_NE(lib.error(), "");
        EXPECT_EQ(fn, nullptr);
        EXPECT_TRUE(lib.error().starts_with(c.errorStart)) << lib.error();
        EXPECT_NE(lib.error().find(c.errorHolds), std::string::npos) << lib.error();
    }
}

}  // namespace
}  // namespace qh
