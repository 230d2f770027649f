// The flex layout's own behaviour: measured leaves, incremental layout and the style keys. The
// geometry of the algorithm is checked against a browser in LayoutDifferentialTest.

#include "layout/FlexLayout.h"
#include "layout/StyleProperties.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fernwick::layout;

namespace {

Style styleOf(std::initializer_list<std::pair<char const*, StyleValue>> properties)
{
    Style style;
    for (auto const& [key, value] : properties)
        EXPECT_EQ(applyStyleProperty(style, key, value), StyleResult::Applied) << key;
    return style;
}

// A text stand-in: words of 10 × 10 pixels that wrap onto lines.
Size measureWords(int words, double availableWidth, int& calls)
{
    ++calls;
    int perLine = std::isinf(availableWidth) ? words : std::max(1, static_cast<int>(availableWidth / 10));
    int lines = (words + perLine - 1) / perLine;
    return { 10.0 * std::min(words, perLine), 10.0 * lines };
}

}

TEST(FlexLayout, MeasuredLeavesWrapToTheirWidthAndSizeRowsByTheirContent)
{
    int calls = 0;
    Node root, label, icon;
    root.setStyle(styleOf({ { "width", 100.0 }, { "flexDirection", "row" }, { "alignItems", "flex-start" } }));
    icon.setStyle(styleOf({ { "width", 20.0 }, { "height", 20.0 }, { "flexShrink", 0.0 } }));
    label.setMeasureFunction([&](double width) { return measureWords(12, width, calls); });
    root.insertChild(&icon, 0);
    root.insertChild(&label, 1);
    calculateLayout(root, undefinedSize, undefinedSize);
    // 120 pixels of words shrink to the 80 left beside the icon: two lines of eight and four.
    EXPECT_EQ(label.layout(), (Rect { 20, 0, 80, 20 }));
    EXPECT_EQ(root.layout().height, 20);

    // Narrower: the words still never go below one word a line (the automatic minimum size).
    root.setStyle(styleOf({ { "width", 25.0 }, { "flexDirection", "row" }, { "alignItems", "flex-start" } }));
    calculateLayout(root, undefinedSize, undefinedSize);
    EXPECT_EQ(label.layout().width, 10);
    EXPECT_EQ(label.layout().height, 120);
}

TEST(FlexLayout, AClearedTreeIsLaidOutAgainOnlyWhereItChanged)
{
    int calls = 0;
    Node root;
    root.setStyle(styleOf({ { "width", 200.0 } }));
    std::vector<std::unique_ptr<Node>> rows;
    for (int i = 0; i < 50; ++i) {
        rows.push_back(std::make_unique<Node>());
        rows.back()->setMeasureFunction([&calls, i](double width) { return measureWords(1 + i % 5, width, calls); });
        root.insertChild(rows.back().get(), rows.size() - 1);
    }
    calculateLayout(root, undefinedSize, undefinedSize);
    EXPECT_FALSE(root.isDirty());
    auto before = rows[30]->layout();

    calls = 0;
    calculateLayout(root, undefinedSize, undefinedSize);
    EXPECT_EQ(calls, 0) << "nothing changed, nothing is measured";

    // One row's text grows: only that row is measured again, and the rows below it move.
    rows[10]->setMeasureFunction([&calls](double width) { return measureWords(40, width, calls); });
    calculateLayout(root, undefinedSize, undefinedSize);
    EXPECT_GT(calls, 0);
    EXPECT_LE(calls, 3);
    EXPECT_EQ(rows[10]->layout().height, 20);
    EXPECT_EQ(rows[30]->layout().y, before.y + 10);

    // Removing a node and changing a style give what a fresh layout gives.
    root.removeChild(rows[0].get());
    rows[5]->setStyle(styleOf({ { "height", 33.0 } }));
    calculateLayout(root, undefinedSize, undefinedSize);
    Node fresh;
    fresh.setStyle(root.style());
    std::vector<std::unique_ptr<Node>> copies;
    for (auto* child : root.children()) {
        copies.push_back(std::make_unique<Node>());
        copies.back()->setStyle(child->style());
        auto words = static_cast<int>(child->layout().height);
        copies.back()->setMeasureFunction([words](double) { return Size { 10, static_cast<double>(words) }; });
        fresh.insertChild(copies.back().get(), copies.size() - 1);
    }
    calculateLayout(fresh, undefinedSize, undefinedSize);
    ASSERT_EQ(fresh.children().size(), root.children().size());
    for (std::size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(fresh.children()[i]->layout().y, root.children()[i]->layout().y) << i;
    EXPECT_EQ(rows[5]->layout().height, 33);
}

TEST(FlexLayout, TheRootTakesTheAvailableSizeUnlessItsStyleSaysOtherwise)
{
    Node root, child;
    child.setStyle(styleOf({ { "flex", 1.0 } }));
    root.insertChild(&child, 0);
    calculateLayout(root, 640, 480);
    EXPECT_EQ(root.layout(), (Rect { 0, 0, 640, 480 }));
    EXPECT_EQ(child.layout(), (Rect { 0, 0, 640, 480 }));
    root.setStyle(styleOf({ { "width", "50%" }, { "padding", 10.0 } }));
    calculateLayout(root, 640, 480);
    EXPECT_EQ(root.layout(), (Rect { 0, 0, 320, 480 }));
    EXPECT_EQ(child.layout(), (Rect { 10, 10, 300, 460 }));
}

TEST(FlexLayout, ANodeDestroyedLeavesItsParentAndChildrenConsistent)
{
    Node root;
    auto middle = std::make_unique<Node>();
    Node leaf;
    root.insertChild(middle.get(), 0);
    middle->insertChild(&leaf, 0);
    middle.reset();
    EXPECT_TRUE(root.children().empty());
    EXPECT_EQ(leaf.parent(), nullptr);
    calculateLayout(root, 100, 100);
}

TEST(StyleProperties, KeysAndValues)
{
    struct Case {
        char const* key;
        StyleValue value;
        StyleResult result;
    };
    Case const cases[] = {
        { "flexDirection", "row-reverse", StyleResult::Applied },
        { "flexDirection", "diagonal", StyleResult::BadValue },
        { "flexDirection", 3.0, StyleResult::BadValue },
        { "width", "50%", StyleResult::Applied },
        { "width", "12px", StyleResult::Applied },
        { "width", "wide", StyleResult::BadValue },
        { "width", -4.0, StyleResult::BadValue },
        { "height", std::monostate {}, StyleResult::Applied },
        { "margin", "auto", StyleResult::Applied },
        { "padding", "auto", StyleResult::BadValue },
        { "flex", -1.0, StyleResult::BadValue },
        { "aspectRatio", "16 / 9", StyleResult::Applied },
        { "aspectRatio", "16 / 0", StyleResult::BadValue },
        { "alignItems", "auto", StyleResult::BadValue },
        { "alignSelf", "auto", StyleResult::Applied },
        { "gap", -1.0, StyleResult::BadValue },
        { "backgroundColor", "red", StyleResult::NotLayout },
        { "paddingX", 4.0, StyleResult::NotLayout },
    };
    for (auto const& c : cases) {
        Style style;
        EXPECT_EQ(applyStyleProperty(style, c.key, c.value), c.result) << c.key;
    }

    auto style = styleOf({ { "flex", 2.0 }, { "marginHorizontal", 5.0 }, { "paddingVertical", "10%" }, { "gap", 4.0 },
        { "borderTopWidth", 2.0 }, { "aspectRatio", "4/2" } });
    EXPECT_EQ(style.flexGrow, 2);
    EXPECT_EQ(style.flexShrink, 1);
    EXPECT_EQ(style.flexBasis, Length::percent(0));
    EXPECT_EQ(style.margin[Left], Length::points(5));
    EXPECT_EQ(style.margin[Right], Length::points(5));
    EXPECT_EQ(style.margin[Top], Length::points(0));
    EXPECT_EQ(style.padding[Top], Length::percent(10));
    EXPECT_EQ(style.rowGap, 4);
    EXPECT_EQ(style.columnGap, 4);
    EXPECT_EQ(style.border[Top], 2);
    EXPECT_EQ(style.aspectRatio, 2);
    // Null puts a key back to its default.
    EXPECT_EQ(applyStyleProperty(style, "flex", std::monostate {}), StyleResult::Applied);
    EXPECT_EQ(style.flexGrow, 0);
    EXPECT_TRUE(style.flexBasis.isAuto());
}
