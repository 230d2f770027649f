// The flex layout against a browser on random trees: depth up to 4, every layout key, percentages,
// auto margins, absolute positioning, aspect ratios, wrapping and reverse directions. A tree is
// made from its own seed alone, so any tree can be made again from its number.
//
// The plain suite lays out the trees of seeds 1 to 300. For a longer search with fresh seeds:
//   FERNWICK_LAYOUT_SEED=random FERNWICK_LAYOUT_TREES=1000 build/tests/layout/layout_tests
//       --gtest_filter='LayoutRandom.*'
// (`make fuzz-layout` does this). FERNWICK_LAYOUT_SEED is the first seed (a number, or `random`),
// FERNWICK_LAYOUT_TREES how many trees. A tree that differs is minimised (boxes and style keys
// taken away while it still differs) and written to
// build/artifacts/layout-random/differing-trees.json, ready to join found-trees.json.

#include "BrowserLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>

using namespace fernwick::layout;
using namespace fernwick::layout::test;
using nlohmann::json;

namespace {

// Random trees in the format of flex-trees.json. The numbers are drawn by hand from the engine's
// raw output, as the standard distributions may differ between libraries.
class TreeGenerator {
public:
    explicit TreeGenerator(std::uint64_t seed)
        : m_random(seed)
    {
    }

    json tree()
    {
        m_boxes = 1;
        json root;
        auto& style = root["style"];
        // The root is laid out at its own width: in the page it sits in a block as wide as the page.
        style["width"] = 40 + below(360);
        if (chance(50))
            style["height"] = 20 + below(300);
        if (chance(10))
            style["minHeight"] = below(200);
        if (chance(10))
            style["maxHeight"] = below(300);
        containerStyle(style);
        // Percentages of the root's padding would resolve against the page.
        if (chance(20))
            boxStyle(style);
        if (style.contains("padding") && style["padding"].is_string())
            style.erase("padding");
        for (auto const* key :
            { "paddingHorizontal", "paddingVertical", "paddingTop", "paddingRight", "paddingBottom", "paddingLeft" }) {
            if (style.contains(key) && style[key].is_string())
                style.erase(key);
        }
        root["children"] = children(1);
        return root;
    }

private:
    int below(int n) { return static_cast<int>(m_random() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template<typename T> T pick(std::initializer_list<T> options)
    {
        return *(options.begin() + below(static_cast<int>(options.size())));
    }
    std::string percent(int maximum) { return std::to_string(5 * below(maximum / 5 + 1)) + "%"; }
    // A length: pixels mostly, sometimes a percentage.
    json length(int maximum, int percentChance = 25)
    {
        if (chance(percentChance))
            return percent(100);
        return below(maximum + 1);
    }

    json children(int depth)
    {
        json list = json::array();
        if (depth > 4)
            return list;
        int count = pick({ 0, 1, 1, 2, 2, 3, 3, 4, 5 });
        for (int i = 0; i < count && m_boxes < 28; ++i) {
            ++m_boxes;
            json child;
            auto& style = child["style"] = json::object();
            itemStyle(style);
            if (chance(35))
                containerStyle(style);
            if (chance(60 - depth * 12)) {
                auto grandchildren = children(depth + 1);
                if (!grandchildren.empty())
                    child["children"] = std::move(grandchildren);
            }
            if (style.empty())
                child.erase("style");
            list.push_back(std::move(child));
        }
        return list;
    }

    void containerStyle(json& style)
    {
        if (chance(75))
            style["flexDirection"] = pick<char const*>({ "row", "row-reverse", "column", "column-reverse" });
        if (chance(30))
            style["flexWrap"] = pick<char const*>({ "nowrap", "wrap", "wrap-reverse" });
        if (chance(35))
            style["justifyContent"] = pick<char const*>(
                { "flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly" });
        if (chance(35))
            style["alignItems"] = pick<char const*>({ "flex-start", "flex-end", "center", "stretch", "baseline" });
        if (chance(25))
            style["alignContent"] = pick<char const*>(
                { "flex-start", "flex-end", "center", "stretch", "space-between", "space-around", "space-evenly" });
        if (chance(20))
            style[pick<char const*>({ "gap", "rowGap", "columnGap" })] = below(21);
    }

    void boxStyle(json& style)
    {
        if (chance(25)) {
            auto key = pick<char const*>({ "padding", "paddingHorizontal", "paddingVertical", "paddingTop",
                "paddingRight", "paddingBottom", "paddingLeft" });
            style[key] = length(20, 20);
        }
        if (chance(20)) {
            auto key = pick<char const*>(
                { "borderWidth", "borderTopWidth", "borderRightWidth", "borderBottomWidth", "borderLeftWidth" });
            style[key] = below(8);
        }
    }

    void itemStyle(json& style)
    {
        boxStyle(style);
        for (auto const* key : { "width", "height" }) {
            if (chance(40))
                style[key] = length(150);
        }
        for (auto const* key : { "minWidth", "minHeight", "maxWidth", "maxHeight" }) {
            if (chance(8))
                style[key] = length(150);
        }
        if (chance(12))
            style["flex"] = below(4);
        if (chance(18))
            style["flexGrow"] = below(4);
        if (chance(18))
            style["flexShrink"] = below(4);
        if (chance(15))
            style["flexBasis"] = chance(20) ? json("auto") : length(150);
        if (chance(25)) {
            auto key = pick<char const*>({ "margin", "marginHorizontal", "marginVertical", "marginTop", "marginRight",
                "marginBottom", "marginLeft" });
            style[key] = chance(25) ? json("auto") : (chance(10) ? json(-below(10)) : length(20, 15));
        }
        if (chance(15))
            style["alignSelf"]
                = pick<char const*>({ "auto", "flex-start", "flex-end", "center", "stretch", "baseline" });
        if (chance(12))
            style["aspectRatio"] = chance(50) ? json(pick({ 0.5, 1.0, 1.5, 2.0 })) : json("16 / 9");
        if (chance(10)) {
            style["position"] = "absolute";
            for (auto const* key : { "left", "top", "right", "bottom" }) {
                if (chance(40))
                    style[key] = length(60);
            }
        } else if (chance(8)) {
            style[pick<char const*>({ "left", "top", "right", "bottom" })] = length(20);
        }
        if (chance(10))
            style["overflow"] = pick<char const*>({ "hidden", "scroll" });
        if (chance(4))
            style["display"] = "none";
    }

    std::mt19937_64 m_random;
    int m_boxes = 0;
};

// The trees one step smaller: a box taken away, or one style key (the root keeps its width).
std::vector<json> smallerTrees(json const& tree)
{
    std::vector<json> smaller;
    std::function<void(json const&, std::vector<std::size_t>&)> walk;
    auto at = [](json& root, std::vector<std::size_t> const& path) -> json& {
        json* node = &root;
        for (auto index : path)
            node = &(*node)["children"][index];
        return *node;
    };
    std::vector<std::size_t> path;
    walk = [&](json const& node, std::vector<std::size_t>& here) {
        if (node.contains("children")) {
            for (std::size_t i = 0; i < node["children"].size(); ++i) {
                auto candidate = tree;
                auto& children = at(candidate, here)["children"];
                children.erase(i);
                if (children.empty())
                    at(candidate, here).erase("children");
                smaller.push_back(std::move(candidate));
            }
        }
        if (node.contains("style")) {
            for (auto const& [key, value] : node["style"].items()) {
                if (here.empty() && key == "width")
                    continue;
                auto candidate = tree;
                at(candidate, here)["style"].erase(key);
                smaller.push_back(std::move(candidate));
            }
        }
        if (node.contains("children")) {
            for (std::size_t i = 0; i < node["children"].size(); ++i) {
                here.push_back(i);
                walk(node["children"][i], here);
                here.pop_back();
            }
        }
    };
    walk(tree, path);
    return smaller;
}

std::uint64_t environmentNumber(char const* name, std::uint64_t fallback)
{
    char const* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    if (std::string(text) == "random")
        return std::random_device {}() % 1000000000u;
    return std::strtoull(text, nullptr, 10);
}

// Seeds of the fixed set whose trees still differ from the browser, for reasons not fixed yet
// (their minimised trees are the "open" ones of found-trees.json). Any other differing tree fails
// the test, and so does one of these once it matches, so that the list only shrinks.
constexpr std::uint64_t openSeeds[] = { 19, 76, 80, 85, 104, 187, 278 };

bool isOpen(std::uint64_t seed)
{
    return std::find(std::begin(openSeeds), std::end(openSeeds), seed) != std::end(openSeeds);
}

struct Differing {
    std::uint64_t seed;
    json tree;
    std::string difference;
};

}

TEST(LayoutRandom, RandomTreesMatchTheBrowser)
{
    auto const first = environmentNumber("FERNWICK_LAYOUT_SEED", 1);
    auto const count = environmentNumber("FERNWICK_LAYOUT_TREES", 300);
    auto folder = std::filesystem::path(FERNWICK_BINARY_DIR) / "artifacts" / "layout-random";

    std::vector<json> trees;
    for (std::uint64_t seed = first; seed < first + count; ++seed)
        trees.push_back(TreeGenerator(seed).tree());
    std::string log;
    auto theirs = layoutInBrowser(trees, folder, log);
    ASSERT_TRUE(theirs) << "chromium printed no results (is Debian's chromium installed? see " << log << ")";
    ASSERT_EQ(theirs->size(), trees.size());

    std::vector<Differing> differing;
    std::size_t open = 0;
    for (std::size_t i = 0; i < trees.size(); ++i) {
        auto difference = firstDifference(layoutOurs(trees[i]), (*theirs)[i]);
        if (isOpen(first + i)) {
            EXPECT_TRUE(difference) << "random tree " << first + i << " now matches the browser: take it off openSeeds";
            open += difference ? 1 : 0;
        } else if (difference) {
            differing.push_back({ first + i, trees[i], *difference });
        }
    }
    std::cout << "random layout trees: seeds " << first << " to " << first + count - 1 << ", "
              << differing.size() + open << " of " << count << " differ (" << open << " known and open)\n";

    // Minimise the differing trees together, one browser page a round: each takes the first
    // smaller tree that still differs, until none does.
    constexpr std::size_t minimised = 25;
    for (std::vector<std::size_t> open =
             [&] {
                 std::vector<std::size_t> all;
                 for (std::size_t i = 0; i < std::min(differing.size(), minimised); ++i)
                     all.push_back(i);
                 return all;
             }();
         !open.empty();) {
        std::vector<json> candidates;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        for (auto d : open) {
            auto smaller = smallerTrees(differing[d].tree);
            ranges.emplace_back(candidates.size(), candidates.size() + smaller.size());
            for (auto& tree : smaller)
                candidates.push_back(std::move(tree));
        }
        auto answers = layoutInBrowser(candidates, folder / "minimise", log);
        ASSERT_TRUE(answers && answers->size() == candidates.size()) << "see " << log;
        std::vector<std::size_t> still;
        for (std::size_t o = 0; o < open.size(); ++o) {
            for (auto c = ranges[o].first; c < ranges[o].second; ++c) {
                if (auto difference = firstDifference(layoutOurs(candidates[c]), (*answers)[c])) {
                    differing[open[o]].tree = candidates[c];
                    differing[open[o]].difference = *difference;
                    still.push_back(open[o]);
                    break;
                }
            }
        }
        open = std::move(still);
    }

    json found = json::array();
    for (auto const& entry : differing) {
        found.push_back({ { "name", "random tree " + std::to_string(entry.seed) }, { "tree", entry.tree } });
        ADD_FAILURE() << "random tree " << entry.seed << (found.size() <= minimised ? ", minimised: " : ": ")
                      << entry.tree.dump() << "\n"
                      << entry.difference;
    }
    std::ofstream(folder / "differing-trees.json") << found.dump(1) << "\n";
}
