#include "BrowserLayout.h"

#include "layout/StyleProperties.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace fernwick::layout::test {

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

    void collectRects(TreeNode const& tree, double x, double y, bool hidden, Boxes& rects)
    {
        hidden = hidden || tree.node->style().display == Display::None;
        auto rect = hidden ? Rect {} : tree.node->layout();
        rect.x += hidden ? 0 : x;
        rect.y += hidden ? 0 : y;
        rects.push_back(rect);
        for (auto const& child : tree.children)
            collectRects(*child, rect.x, rect.y, hidden, rects);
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
        auto declare
            = [&](std::string const& property, std::string const& value) { out += property + ":" + value + ";"; };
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
        // Where our layout deliberately differs from CSS, the page says what ours does. Boxes
        // have no text, so `baseline` aligns to the start of the cross axis; scroll bars float
        // over the content and take no room.
        for (auto const* key : { "alignItems", "alignSelf" }) {
            if (style.contains(key) && style[key] == "baseline")
                declare(kebab(key), "flex-start");
        }
        if (style.contains("overflow") && style["overflow"] == "scroll")
            declare("scrollbar-width", "none");
        return out;
    }

    void writeHtml(json const& description, std::string& html, int& index)
    {
        html += "<div data-i=\"" + std::to_string(index++) + "\" style=\""
            + css(member(description, "style", emptyObject)) + "\">";
        for (auto const& child : member(description, "children", emptyArray))
            writeHtml(child, html, index);
        html += "</div>";
    }

    std::string runBrowser(std::filesystem::path const& page, std::filesystem::path const& log)
    {
        auto profile = page.parent_path() / "chromium-profile";
        auto command = "env -u DBUS_SESSION_BUS_ADDRESS chromium --headless --no-sandbox --disable-gpu --no-first-run"
                       " --user-data-dir='"
            + profile.string() + "' --dump-dom 'file://" + page.string() + "' 2>'" + log.string() + "'";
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

Boxes layoutOurs(json const& description)
{
    auto tree = buildTree(description);
    calculateLayout(*tree->node, undefinedSize, undefinedSize);
    Boxes rects;
    collectRects(*tree, 0, 0, false, rects);
    return rects;
}

std::optional<std::vector<Boxes>> layoutInBrowser(
    std::vector<json> const& trees, std::filesystem::path const& folder, std::string& log)
{
    std::string html = "<!DOCTYPE html><html><head><style>"
                       "body{margin:0}"
                       ".case{display:flow-root;position:relative;margin:0 0 40px 0}"
                       ".case div{display:flex;flex-direction:column;box-sizing:border-box;position:relative;"
                       "border:0 solid transparent;margin:0;padding:0}"
                       "</style></head><body>";
    for (auto const& tree : trees) {
        html += "<div class=\"case\">";
        int index = 0;
        writeHtml(tree, html, index);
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

    std::filesystem::create_directories(folder);
    auto page = folder / "trees.html";
    std::ofstream(page) << html;
    auto logFile = folder / "chromium.log";
    log = logFile.string();

    auto dump = runBrowser(page, logFile);
    auto begin = dump.find("<pre id=\"out\">");
    auto end = dump.find("</pre>", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return std::nullopt;
    begin += 14;
    std::vector<Boxes> theirs;
    std::istringstream text(dump.substr(begin, end - begin));
    std::string caseText;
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
    return theirs;
}

std::string describe(Rect const& rect)
{
    std::ostringstream text;
    text << "(" << rect.x << ", " << rect.y << ", " << rect.width << " x " << rect.height << ")";
    return text.str();
}

std::optional<std::string> firstDifference(Boxes const& ours, Boxes const& theirs)
{
    if (ours.size() != theirs.size())
        return "ours has " + std::to_string(ours.size()) + " boxes, the browser " + std::to_string(theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        auto const& a = ours[i];
        auto const& b = theirs[i];
        bool same = std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1
            && std::abs(a.height - b.height) <= 1;
        if (!same)
            return "box " + std::to_string(i) + " (document order): ours " + describe(a) + ", browser " + describe(b);
    }
    return std::nullopt;
}

}
