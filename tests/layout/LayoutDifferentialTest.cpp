// The flex layout against a browser: every tree of flex-trees.json (written by hand, one property
// or interplay each) and of found-trees.json (trees on which the random test once found a
// difference, minimised) is laid out by our layout and by headless Chromium. Every rectangle
// must agree within one pixel, except in a found tree marked "open" (a difference not fixed yet,
// the reason in the mark): that one must still differ, so that its mark goes when it is fixed.
//
// The boxes have no text, so fonts cannot differ between the two.

#include "BrowserLayout.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace fernwick::layout;
using namespace fernwick::layout::test;
using nlohmann::json;

TEST(LayoutDifferential, EveryTreeMatchesTheBrowser)
{
    json cases = json::array();
    for (auto const* name : { "flex-trees.json", "found-trees.json" }) {
        std::ifstream file(std::filesystem::path(FERNWICK_TEST_DATA_DIR) / "layout" / name);
        ASSERT_TRUE(file) << name << " is missing";
        for (auto& entry : json::parse(file))
            cases.push_back(std::move(entry));
    }

    std::vector<Boxes> ours;
    std::vector<json> trees;
    for (auto const& entry : cases) {
        trees.push_back(entry.at("tree"));
        ours.push_back(layoutOurs(trees.back()));
    }

    auto folder = std::filesystem::path(FERNWICK_BINARY_DIR) / "artifacts" / "layout-differential";
    std::string log;
    auto theirs = layoutInBrowser(trees, folder, log);
    ASSERT_TRUE(theirs) << "chromium printed no results (is Debian's chromium installed? see " << log << ")";
    ASSERT_EQ(theirs->size(), ours.size());
    std::ofstream report(folder / "report.txt");
    for (std::size_t c = 0; c < ours.size(); ++c) {
        auto const& name = cases[c].at("name").get<std::string>();
        ASSERT_EQ((*theirs)[c].size(), ours[c].size()) << name;
        if (cases[c].contains("open")) {
            auto difference = firstDifference(ours[c], (*theirs)[c]);
            report << (difference ? "OPEN " + name + ": " + *difference : "ok   " + name) << "\n";
            EXPECT_TRUE(difference) << name << " now matches the browser: take away its \"open\" mark";
            continue;
        }
        for (std::size_t i = 0; i < ours[c].size(); ++i) {
            auto const& a = ours[c][i];
            auto const& b = (*theirs)[c][i];
            bool same = std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1
                && std::abs(a.height - b.height) <= 1;
            report << (same ? "ok   " : "DIFF ") << name << " box " << i << ": ours " << a.x << " " << a.y << " "
                   << a.width << " " << a.height << ", browser " << b.x << " " << b.y << " " << b.width << " "
                   << b.height << "\n";
            if (!same) {
                ADD_FAILURE() << name << ", box " << i << " (document order): ours " << describe(a) << ", browser "
                              << describe(b);
            }
        }
    }
}
