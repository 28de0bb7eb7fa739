// QtCore reads the JSON; nothing of Qt leaves this file.
#include "platform/shell/sway/sway_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tarv::sway {

namespace {

// A missing value or one that is no object converts to an empty object, whose numbers read as 0,
// so the result is a Rect of zeros rather than a failure.
Rect rectOf(const QJsonValue& value) {
    const QJsonObject rect = value.toObject();
    return Rect{rect.value("x").toInt(), rect.value("y").toInt(), rect.value("width").toInt(),
                rect.value("height").toInt()};
}

// Walks the tree depth first: a node's own view is appended before its children are visited, and
// the children are visited in focus order, so the order of the calls alone gives the order of the
// list.
void collect(const QJsonObject& node, std::vector<View>& views, int depth) {
    // A view has a process; containers, workspaces and outputs have none.
    if (node.contains("pid") && node.value("pid").isDouble()) {
        View view;
        view.conId = static_cast<std::int64_t>(node.value("id").toDouble());
        view.pid = node.value("pid").toInt();
        view.appId = node.value("app_id").toString().toStdString();
        view.focused = node.value("focused").toBool();
        view.rect = rectOf(node.value("rect"));
        view.windowRect = rectOf(node.value("window_rect"));
        views.push_back(std::move(view));
    }
    // Bounds the recursion: a node at depth 65 is still recorded above, but its children are not
    // visited.
    if (depth > 64)
        return;
    std::vector<QJsonObject> children;
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(key).toArray())
            children.push_back(child.toObject());
    }
    // The focus list names the children, most recently focused first; others keep their order.
    const QJsonArray focus = node.value("focus").toArray();
    // A child's place in the focus list; one not listed gets the list's size and so comes after
    // every listed one. With focus [7, 5], the children 5, 6, 7 rank 1, 2, 0 and are visited as 7,
    // 5, 6.
    auto rank = [&focus](const QJsonObject& child) {
        const double id = child.value("id").toDouble();
        for (qsizetype i = 0; i < focus.size(); ++i) {
            if (focus.at(i).toDouble() == id)
                return i;
        }
        return focus.size();
    };
    // Stability matters for the unlisted children, which share one rank: tiled ones stay before
    // floating ones.
    std::stable_sort(children.begin(), children.end(),
                     [&rank](const QJsonObject& a, const QJsonObject& b) { return rank(a) < rank(b); });
    for (const QJsonObject& child : children)
        collect(child, views, depth + 1);
}

} // namespace

Result<std::vector<View>> parseTree(std::string_view json) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Error::withMessage("sway's window tree could not be read");
    std::vector<View> views;
    collect(document.object(), views, 0);
    return views;
}

bool commandsSucceeded(std::string_view json) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    const QJsonArray results = document.array();
    // Text that is no JSON array ends up here as an empty array, for which all_of would answer
    // true.
    if (results.isEmpty())
        return false;
    return std::all_of(results.begin(), results.end(),
                       [](const QJsonValue& result) { return result.toObject().value("success").toBool(); });
}

} // namespace tarv::sway
