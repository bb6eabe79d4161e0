#include "runtime/values/string_list.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/core/arena.hpp"
#include "runtime/core/testing/process_end_capture.hpp"

namespace zam {
namespace {

// Each test gets an arena of its own, so free room is known.
struct ArenaScope {
    explicit ArenaScope(std::uint32_t paragraphs)
        : previous(install_arena(std::make_unique<Arena>(paragraphs, 0))) {}
    ~ArenaScope() { install_arena(std::move(previous)); }
    std::unique_ptr<Arena> previous;
};

TEST(StringList, NewListAndFirstEntries) {
    ArenaScope a(0x1000);
    StringList* list = strlist_new();
    EXPECT_EQ(strlist_count(list), 0u);
    char out[256] = "x";
    strlist_get(out, list, 0);
    EXPECT_STREQ(out, "");
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { strlist_get(out, list, 1); }));
    EXPECT_EQ(end.error(), 308);

    strlist_add(list, "Meier");
    strlist_add(list, "Müller");
    strlist_add(list, "");
    EXPECT_EQ(strlist_count(list), 3u);
    strlist_get(out, list, 2);
    EXPECT_STREQ(out, "Müller");
    strlist_get(out, list, 1);
    EXPECT_STREQ(out, "Meier");
    std::strcpy(out, "x");
    strlist_get(out, list, 3);
    EXPECT_STREQ(out, "");
    strlist_free(list);
}

TEST(StringList, SevenLongEntriesPerChunk) {
    ArenaScope a(0x1000);
    StringList* list = strlist_new();
    std::string names[9];
    std::uint32_t before = largest_free();
    for (int i = 0; i < 9; ++i) {
        names[i] = std::string(255, static_cast<char>('A' + i));
        strlist_add(list, names[i].c_str());
        if (i == 6) {
            EXPECT_EQ(largest_free(), before) << "seven fit the first chunk";
        }
    }
    EXPECT_EQ(largest_free(), before - (kStringListChunkParagraphs + 1)) << "the eighth began a second chunk";
    char out[256];
    for (int i = 0; i < 9; ++i) {
        strlist_get(out, list, static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(out, names[i]) << i + 1;
    }
    strlist_free(list);
}

TEST(StringList, ManyEntriesBeyond16Bits) {
    ArenaScope a(0x40000);  // 4 MiB
    StringList* list = strlist_new();
    char text[16], out[256];
    for (int i = 1; i <= 70000; ++i) {
        std::snprintf(text, sizeof text, "%d", i);
        strlist_add(list, text);
    }
    EXPECT_EQ(strlist_count(list), 70000u);
    for (std::uint32_t n : {1u, 2u, 65535u, 65536u, 70000u}) {
        strlist_get(out, list, n);
        EXPECT_EQ(std::stoul(out), n);
    }
    strlist_free(list);
}

TEST(StringList, SilentDropWhenNoChunkCanBeHad) {
    // Room for the header, one chunk and a little more.
    ArenaScope a(3 + 0x83 + 0x40);
    StringList* list = strlist_new();
    ASSERT_LT(largest_free(), kStringListChunkParagraphs) << largest_free();
    std::string big(255, 'x');
    for (int i = 0; i < 7; ++i) strlist_add(list, big.c_str());
    strlist_add(list, big.c_str());  // needs a new chunk: none to be had
    strlist_add(list, "short");      // would fit the old chunk, but out of order
    EXPECT_EQ(strlist_count(list), 9u);
    char out[256];
    strlist_get(out, list, 7);
    EXPECT_EQ(out, big);
    strlist_get(out, list, 8);
    EXPECT_STREQ(out, "");
    strlist_get(out, list, 9);
    EXPECT_STREQ(out, "");
    strlist_free(list);
}

TEST(StringList, Error307OnAReleasedList) {
    ArenaScope a(0x1000);
    StringList* list = strlist_new();
    std::uint32_t before = largest_free();
    strlist_add(list, "a");
    strlist_free(list);
    EXPECT_GT(largest_free(), before) << "header and chunk given back";
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { strlist_count(list); }));
    EXPECT_EQ(end.error(), 307);
    EXPECT_TRUE(end.run([&] { strlist_add(list, "b"); }));
    EXPECT_EQ(end.error(), 307);
    char out[256];
    EXPECT_TRUE(end.run([&] { strlist_get(out, list, 1); }));
    EXPECT_EQ(end.error(), 307);
    EXPECT_TRUE(end.run([&] { strlist_free(nullptr); }));
    EXPECT_EQ(end.error(), 307);
    alignas(16) unsigned char outside[32] = {0xAF, 0xDE};  // magic, but not arena memory
    EXPECT_TRUE(end.run([&] { strlist_count(reinterpret_cast<StringList*>(outside)); }));
    EXPECT_EQ(end.error(), 307);
}

}  // namespace
}  // namespace zam
