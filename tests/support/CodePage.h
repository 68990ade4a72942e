#pragma once
#include <windows.h>

#include <gtest/gtest.h>

// A case that needs a particular ANSI code page skips, saying which it needs and which it got,
// where the system has another: on Windows the ANSI code page is the system locale's (a Japanese
// system locale gives 932), under Wine the Unix locale's (LC_ALL=ja_JP.UTF-8 gives 932,
// LC_ALL=C.UTF-8 1252). Use it in a test's body or SetUp.
#define SK_SKIP_UNLESS_ANSI_CODE_PAGE(codePage)                                                           \
    do {                                                                                                  \
        if (GetACP() != UINT(codePage))                                                                   \
            GTEST_SKIP() << "needs the ANSI code page " << (codePage) << ", this system has " << GetACP() \
                         << " (Windows: a system locale of that code page; Wine: LC_ALL=ja_JP.UTF-8 "     \
                            "for 932, LC_ALL=C.UTF-8 for 1252)";                                          \
    } while (false)
