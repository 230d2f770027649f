// The flex layout against a browser: every tree of flex-trees.json is laid out by our layout and,
// as nested `div`s with `display:flex` and the same styles, by headless Chromium. A script in the
// page writes each box's rectangle into the page; Chromium prints the page after its scripts ran.
// Every rectangle must agree within one pixel.
//
// The boxes have no text, so fonts cannot differ between the two. The page states in CSS what
// our layout takes for granted: a column main axis, border-box sizing, every box a containing
// block for absolute children.

#include "layout/FlexLayout.h"
#include "layout/StyleProperties.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace fernwick::layout;
using nlohmann::json;

namespace {

struct TreeNode {
    std::unique_ptr<Node> node;
    std::vector<std::unique_ptr<TreeNode>> children;
};

// A member of a tree's description, or an empty one.
json const& member(json const& description, char const* key, json const& empty)
{
    auto found = description.find(key);
    return found == description.end() ? empty : *found;
}

json const emptyObject = json::object();
json const emptyArray = json::array();

StyleValue styleValue(json const& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return value.get<std::string>();
    return std::monostate {};
}

std::unique_ptr<TreeNode> buildTree(json const& description)
{
    auto tree = std::make_unique<TreeNode>();
    tree->node = std::make_unique<Node>();
    Style style;
    for (auto const& [key, value] : member(description, "style", emptyObject).items()) {
        auto result = applyStyleProperty(style, key, styleValue(value));
        EXPECT_EQ(result, StyleResult::Applied) << "style key " << key;
    }
    tree->node->setStyle(style);
    for (auto const& child : member(description, "children", emptyArray)) {
        tree->children.push_back(buildTree(child));
        tree->node->insertChild(tree->children.back()->node.get(), tree->children.size() - 1);
    }
    return tree;
}

// The rectangles in document order, relative to the root's border box.
void collectRects(TreeNode const& tree, double x, double y, std::vector<Rect>& rects)
{
    auto rect = tree.node->layout();
    rect.x += x;
    rect.y += y;
    rects.push_back(rect);
    for (auto const& child : tree.children)
        collectRects(*child, rect.x, rect.y, rects);
}

std::string kebab(std::string const& key)
{
    std::string out;
    for (char c : key) {
        if (c >= 'A' && c <= 'Z') {
            out += '-';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

std::string cssValue(std::string const& key, json const& value)
{
    static std::array const unitless { "flex", "flexGrow", "flexShrink", "aspectRatio" };
    if (value.is_number()) {
        std::ostringstream text;
        text << value.get<double>();
        for (auto const* name : unitless) {
            if (key == name)
                return text.str();
        }
        return text.str() + "px";
    }
    return value.get<std::string>();
}

// The same style as CSS declarations.
std::string css(json const& style)
{
    std::string out;
    auto declare = [&](std::string const& property, std::string const& value) { out += property + ":" + value + ";"; };
    for (auto const& [key, value] : style.items()) {
        auto text = cssValue(key, value);
        if (key == "paddingHorizontal" || key == "marginHorizontal") {
            auto base = kebab(key.substr(0, key.size() - 10));
            declare(base + "-left", text);
            declare(base + "-right", text);
        } else if (key == "paddingVertical" || key == "marginVertical") {
            auto base = kebab(key.substr(0, key.size() - 8));
            declare(base + "-top", text);
            declare(base + "-bottom", text);
        } else {
            declare(kebab(key), text);
        }
    }
    return out;
}

void writeHtml(json const& description, std::string& html, int& index)
{
    html += "<div data-i=\"" + std::to_string(index++) + "\" style=\"" + css(member(description, "style", emptyObject))
        + "\">";
    for (auto const& child : member(description, "children", emptyArray))
        writeHtml(child, html, index);
    html += "</div>";
}

std::string runBrowser(std::filesystem::path const& page)
{
    auto profile = page.parent_path() / "chromium-profile";
    auto command = "env -u DBUS_SESSION_BUS_ADDRESS chromium --headless --no-sandbox --disable-gpu --no-first-run"
                   " --user-data-dir='"
        + profile.string() + "' --dump-dom 'file://" + page.string() + "' 2>'"
        + (page.parent_path() / "chromium.log").string() + "'";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe)
        return {};
    std::string output;
    std::array<char, 65536> buffer {};
    while (auto read = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), read);
    return output;
}

}

TEST(LayoutDifferential, EveryTreeMatchesTheBrowser)
{
    std::ifstream file(std::filesystem::path(FERNWICK_TEST_DATA_DIR) / "layout" / "flex-trees.json");
    ASSERT_TRUE(file) << "flex-trees.json is missing";
    auto cases = json::parse(file);

    std::vector<std::vector<Rect>> ours;
    std::string html = "<!DOCTYPE html><html><head><style>"
                       "body{margin:0}"
                       ".case{display:flow-root;position:relative;margin:0 0 40px 0}"
                       ".case div{display:flex;flex-direction:column;box-sizing:border-box;position:relative;"
                       "border:0 solid transparent;margin:0;padding:0}"
                       "</style></head><body>";
    for (auto const& entry : cases) {
        auto tree = buildTree(entry.at("tree"));
        calculateLayout(*tree->node, undefinedSize, undefinedSize);
        ours.emplace_back();
        collectRects(*tree, 0, 0, ours.back());
        html += "<div class=\"case\">";
        int index = 0;
        writeHtml(entry.at("tree"), html, index);
        html += "</div>";
    }
    html += "<pre id=\"out\"></pre><script>"
            "var out=[];"
            "document.querySelectorAll('.case').forEach(function(c){"
            "var boxes=c.querySelectorAll('[data-i]');var r0=boxes[0].getBoundingClientRect();var rs=[];"
            "boxes.forEach(function(b){var r=b.getBoundingClientRect();"
            "rs.push(b.getClientRects().length?[r.left-r0.left,r.top-r0.top,r.width,r.height].join(' '):'0 0 0 0');});"
            "out.push(rs.join(','));});"
            "document.getElementById('out').textContent=out.join(';');"
            "</script></body></html>";

    auto folder = std::filesystem::path(FERNWICK_BINARY_DIR) / "artifacts" / "layout-differential";
    std::filesystem::create_directories(folder);
    auto page = folder / "trees.html";
    std::ofstream(page) << html;

    auto dump = runBrowser(page);
    auto begin = dump.find("<pre id=\"out\">");
    auto end = dump.find("</pre>", begin);
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos)
        << "chromium printed no results (is Debian's chromium installed? see " << (folder / "chromium.log") << ")";
    begin += 14;
    std::vector<std::vector<Rect>> theirs(1);
    {
        std::istringstream text(dump.substr(begin, end - begin));
        std::string caseText;
        theirs.clear();
        while (std::getline(text, caseText, ';')) {
            theirs.emplace_back();
            std::istringstream boxes(caseText);
            std::string boxText;
            while (std::getline(boxes, boxText, ',')) {
                std::istringstream numbers(boxText);
                Rect rect;
                numbers >> rect.x >> rect.y >> rect.width >> rect.height;
                theirs.back().push_back(rect);
            }
        }
    }
    ASSERT_EQ(theirs.size(), ours.size());
    std::ofstream report(folder / "report.txt");
    for (std::size_t c = 0; c < ours.size(); ++c) {
        auto const& name = cases[c].at("name").get<std::string>();
        ASSERT_EQ(theirs[c].size(), ours[c].size()) << name;
        for (std::size_t i = 0; i < ours[c].size(); ++i) {
            auto const& a = ours[c][i];
            auto const& b = theirs[c][i];
            bool same = std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1
                && std::abs(a.height - b.height) <= 1;
            report << (same ? "ok   " : "DIFF ") << name << " box " << i << ": ours " << a.x << " " << a.y << " "
                   << a.width << " " << a.height << ", browser " << b.x << " " << b.y << " " << b.width << " "
                   << b.height << "\n";
            if (!same) {
                ADD_FAILURE() << name << ", box " << i << " (document order): ours (" << a.x << ", " << a.y << ", "
                              << a.width << " x " << a.height << "), browser (" << b.x << ", " << b.y << ", " << b.width
                              << " x " << b.height << ")";
            }
        }
    }
}
