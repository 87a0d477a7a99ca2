#include "host/a11y/tree_reader.h"

#include "host/a11y/window_text.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace quib {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kCollection = QStringLiteral("org.a11y.atspi.Collection");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");

// State bits of the accessibility bus.
constexpr int kActive = 1;
constexpr int kEditable = 7;
constexpr int kFocused = 12;
constexpr unsigned kLabel = 29; // role
constexpr uint kLabelFor = 1;   // relation
constexpr int kShowing = 25;
constexpr int kVisible = 30;
// Coordinate kinds of Component.GetExtents.
constexpr uint kScreenCoordinates = 0;
constexpr uint kWindowCoordinates = 1;
// Past this many characters a text may be longer than what shows of it.
constexpr qsizetype kLongText = 200;
// How far a window's tree may put it from where the window manager has it and still be there.
constexpr int kPlaceSlack = 48;

bool ranOut(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage &&
           (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
            reply.errorMessage() == QLatin1String("unresponsive"));
}

// The field a label's relations name it the label of, where there is one.
std::optional<AccessibleRef> labelledField(const QDBusMessage& reply)
{
    if (!answered(reply))
        return std::nullopt;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return std::nullopt;
    std::optional<AccessibleRef> field;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint type = 0;
        argument.beginStructure();
        argument >> type;
        argument.beginArray();
        while (!argument.atEnd()) {
            const AccessibleRef target = readRef(argument);
            if (type == kLabelFor && !field)
                field = target;
        }
        argument.endArray();
        argument.endStructure();
    }
    argument.endArray();
    return field;
}

// Whether the first state word holds all of `states`.
bool hasStates(const QDBusMessage& reply, int states)
{
    if (!answered(reply))
        return false;
    const auto words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    return !words.isEmpty() && (words[0] & uint(states)) == uint(states);
}

QRect rectOf(const QDBusMessage& reply)
{
    if (!answered(reply))
        return {};
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType)
        return {};
    int x = 0, y = 0, w = 0, h = 0;
    argument.beginStructure();
    argument >> x >> y >> w >> h;
    argument.endStructure();
    return QRect(x, y, w, h);
}

QString stringOf(const QDBusMessage& reply)
{
    return answered(reply) ? reply.arguments().constFirst().toString() : QString();
}

// Every node in all of `states` (bits of the first state word), in the tree's order.
QVariant statesRule(int states)
{
    QDBusArgument rule;
    rule.beginStructure();
    rule << QList<int>{states, 0};
    // "All of": of the states, and of the empty lists of attributes, roles and interfaces (any
    // other kind of match of an empty list matches nothing).
    constexpr int kAllOf = 1;
    rule << kAllOf;
    rule << QMap<QString, QString>();
    rule << kAllOf;
    rule << QList<int>{0, 0, 0, 0};
    rule << kAllOf;
    rule << QStringList();
    rule << kAllOf;
    rule << false;
    rule.endStructure();
    return QVariant::fromValue(rule);
}

// Built outside the coroutines: GCC 12 cannot keep a braced list alive across a suspension.
template <typename... Items> QVariantList listOf(Items... items)
{
    QVariantList list;
    (list.append(QVariant::fromValue(items)), ...);
    return list;
}

bool near(const QRect& a, const QRect& b)
{
    return std::abs(a.x() - b.x()) <= kPlaceSlack && std::abs(a.y() - b.y()) <= kPlaceSlack &&
           std::abs(a.width() - b.width()) <= kPlaceSlack && std::abs(a.height() - b.height()) <= kPlaceSlack;
}

} // namespace

TreeReader::TreeReader(AtspiBus& bus) : TreeReader(bus, Limits{}) {}

TreeReader::TreeReader(AtspiBus& bus, Limits limits) : bus_(bus), limits_(limits) {}

void TreeReader::read(WindowFacts window, std::function<void(TreeOutcome)> done)
{
    auto answer = std::make_shared<std::function<void(TreeOutcome)>>(std::move(done));
    QTimer::singleShot(limits_.whole, this, [answer] {
        if (*answer)
            std::exchange(*answer, {})(TreeMiss::NotInTime);
    });
    // Queued, so that a reading that needs no round trip still answers after this call.
    QTimer::singleShot(0, this, [this, answer, window = std::move(window)] {
        QCoro::connect(readWindow(window), this, [answer](TreeOutcome outcome) {
            if (*answer)
                std::exchange(*answer, {})(std::move(outcome));
        });
    });
}

QCoro::Task<TreeReader::WindowOutcome> TreeReader::findWindow(WindowFacts window)
{
    if (!co_await bus_.connect())
        co_return TreeMiss::NoBus;

    // The applications, and which of them may hold the window.
    const QDBusMessage listed = co_await bus_.call(registryRoot(), kAccessible, QStringLiteral("GetChildren"));
    const std::vector<AccessibleRef> apps = refsOf(listed);
    std::vector<QCoro::Task<qint64>> pids;
    for (const AccessibleRef& app : apps)
        pids.push_back(bus_.processOf(app.service));
    std::vector<AccessibleRef> candidates;
    bool someoneSilent = false;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const qint64 pid = co_await pids[i];
        const bool wanted = window.pid ? pid == window.pid : pid != QCoreApplication::applicationPid();
        if (!wanted)
            continue;
        if (bus_.unresponsive(apps[i].service))
            someoneSilent = true;
        else
            candidates.push_back(apps[i]);
    }
    if (candidates.empty())
        co_return someoneSilent ? TreeMiss::NotInTime : TreeMiss::NoApplication;

    // Their windows, all asked side by side.
    std::vector<QCoro::Task<QDBusMessage>> childLists;
    for (const AccessibleRef& app : candidates)
        childLists.push_back(bus_.call(app, kAccessible, QStringLiteral("GetChildren")));
    std::vector<AccessibleRef> windows;
    for (auto& list : childLists) {
        const QDBusMessage reply = co_await list;
        someoneSilent = someoneSilent || ranOut(reply);
        for (AccessibleRef& ref : refsOf(reply))
            windows.push_back(std::move(ref));
    }
    const QVariantList coordinates = listOf(window.rect ? kScreenCoordinates : kWindowCoordinates);
    struct Asked {
        QCoro::Task<QDBusMessage> state, extents;
        QCoro::Task<QVariant> name;
    };
    std::vector<Asked> asked;
    for (const AccessibleRef& ref : windows)
        asked.push_back({bus_.call(ref, kAccessible, QStringLiteral("GetState")),
                         bus_.call(ref, kComponent, QStringLiteral("GetExtents"), coordinates),
                         bus_.property(ref, kAccessible, QStringLiteral("Name"))});
    std::optional<FoundWindow> best;
    int shown = 0, titled = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const QDBusMessage state = co_await asked[i].state;
        const QRect box = rectOf(co_await asked[i].extents);
        const QString name = (co_await asked[i].name).toString();
        someoneSilent = someoneSilent || ranOut(state);
        if (!hasState(state, kShowing) && !hasState(state, kVisible))
            continue;
        ++shown;
        FoundWindow frame{windows[i], box, 0};
        if (!window.title.isEmpty() && name == window.title) {
            frame.score += 4;
            ++titled;
        }
        if (window.rect && near(box, *window.rect))
            frame.score += 3;
        frame.active = hasState(state, kActive);
        if (frame.active)
            frame.score += 2;
        if (!best || frame.score > best->score)
            best = frame;
    }
    // Without the process to go by, a window must show it is the one; one of the process's own
    // windows is it when it is the only one showing.
    const bool chosen = best && (window.pid ? best->score > 0 || shown == 1 : best->score >= 2);
    if (!chosen)
        co_return someoneSilent ? TreeMiss::NotInTime : TreeMiss::NoWindow;
    // With no process to go by, only the active window with the compositor's title, or the one
    // window of any application with that title, is surely it.
    best->sure = window.pid != 0 || best->score >= 6 || (best->score >= 4 && titled == 1);
    co_return *best;
}

QCoro::Task<TreeOutcome> TreeReader::readWindow(WindowFacts window)
{
    const WindowOutcome found = co_await findWindow(window);
    if (const auto* miss = std::get_if<TreeMiss>(&found))
        co_return *miss;
    const auto best = std::get_if<FoundWindow>(&found);
    const QVariantList coordinates = listOf(window.rect ? kScreenCoordinates : kWindowCoordinates);
    const QVariantList wholeText = listOf(0, -1);

    // What was read of this window before holds while its application told of no change, the
    // window stayed where it was, and not for long.
    const QString service = best->ref.service;
    const quint64 changes = bus_.changesOf(service);
    const auto cached = cache_.constFind(service);
    if (cached != cache_.constEnd() && cached->changes == changes && cached->text.window.path == best->ref.path &&
        cached->windowBox == best->box && cached->windowRect == window.rect &&
        bus_.now() - cached->readAtMs < kCacheFor.count()) {
        TreeText text = cached->text;
        text.cached = true;
        text.sure = best->sure;
        co_return text;
    }

    // Its showing nodes and what each one says.
    const std::vector<AccessibleRef> nodes = co_await matching(best->ref, 1 << kShowing);
    if (bus_.unresponsive(best->ref.service))
        co_return TreeMiss::NotInTime;
    struct Said {
        QCoro::Task<QDBusMessage> role, text, extents;
        QCoro::Task<QVariant> name;
    };
    std::vector<Said> said;
    said.reserve(nodes.size());
    for (const AccessibleRef& ref : nodes)
        said.push_back({bus_.call(ref, kAccessible, QStringLiteral("GetRole")),
                        bus_.call(ref, kText, QStringLiteral("GetText"), wholeText),
                        bus_.call(ref, kComponent, QStringLiteral("GetExtents"), coordinates),
                        bus_.property(ref, kAccessible, QStringLiteral("Name"))});
    std::vector<TreeNode> facts;
    facts.reserve(nodes.size());
    for (Said& node : said) {
        const QDBusMessage role = co_await node.role;
        TreeNode fact;
        fact.role = answered(role) ? role.arguments().constFirst().toUInt() : 0;
        fact.text = stringOf(co_await node.text);
        fact.box = rectOf(co_await node.extents);
        fact.name = (co_await node.name).toString();
        facts.push_back(std::move(fact));
    }
    if (bus_.unresponsive(best->ref.service))
        co_return TreeMiss::NotInTime;

    // A document's Text holds all of it, also what is scrolled away: only the part between the
    // characters at the corners of what shows of it is on the screen.
    struct Shown {
        std::size_t node;
        QCoro::Task<QDBusMessage> first, last;
    };
    std::vector<Shown> documents;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const QRect shows = facts[i].box.intersected(best->box);
        if (facts[i].text.size() < kLongText || shows.isEmpty())
            continue;
        documents.push_back({i,
                             bus_.call(nodes[i], kText, QStringLiteral("GetOffsetAtPoint"),
                                       listOf(shows.left(), shows.top(), coordinates.constFirst().toUInt())),
                             bus_.call(nodes[i], kText, QStringLiteral("GetOffsetAtPoint"),
                                       listOf(shows.right(), shows.bottom(), coordinates.constFirst().toUInt()))});
    }
    for (Shown& document : documents) {
        const QDBusMessage first = co_await document.first;
        const QDBusMessage last = co_await document.last;
        if (!answered(first) || !answered(last))
            continue;
        const int from = first.arguments().constFirst().toInt(), to = last.arguments().constFirst().toInt();
        // Offsets count characters, not UTF-16 units.
        QString& text = facts[document.node].text;
        const QList<uint> characters = text.toUcs4();
        if (from >= 0 && to >= from && from < characters.size())
            text = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()) + from,
                                     std::min<qsizetype>(to - from + 1, characters.size() - from));
    }

    // Where the toolkit tells boxes relative to its window (GTK 4), the window manager's place
    // of the window puts them on the screen; with no such place they stay unplaced.
    TreeText text;
    QPoint offset;
    if (window.rect && !near(best->box, *window.rect))
        offset = window.rect->topLeft() - best->box.topLeft();
    text.placed = window.rect.has_value();
    text.window = best->ref;
    text.sure = best->sure;
    text.windowSize = best->box.size();
    text.nodes = int(nodes.size());
    text.lines = windowLines(facts, best->box, offset);
    {
        std::vector<std::size_t> labels;
        std::vector<QCoro::Task<QDBusMessage>> relations;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (!facts[i].box.isValid() || !facts[i].box.intersects(best->box))
                continue;
            if (isPressable(facts[i].role))
                text.pressables.push_back({nodes[i], facts[i].box.translated(offset)});
            else if (facts[i].role == kLabel) {
                labels.push_back(i);
                relations.push_back(bus_.call(nodes[i], kAccessible, QStringLiteral("GetRelationSet")));
            }
        }
        // A field is named by its label: a press there is a press on the field (a check box's
        // label ticks it; a text field's gives it the keyboard).
        std::vector<std::pair<std::size_t, AccessibleRef>> labelled;
        for (std::size_t j = 0; j < labels.size(); ++j)
            if (const std::optional<AccessibleRef> field = labelledField(co_await relations[j]))
                labelled.emplace_back(labels[j], *field);
        std::vector<QCoro::Task<QDBusMessage>> roles;
        for (const auto& [label, field] : labelled)
            roles.push_back(bus_.call(field, kAccessible, QStringLiteral("GetRole")));
        for (std::size_t j = 0; j < labelled.size(); ++j) {
            const QDBusMessage role = co_await roles[j];
            const bool pressable = answered(role) && isPressable(role.arguments().constFirst().toUInt());
            text.pressables.push_back(
                {labelled[j].second, facts[labelled[j].first].box.translated(offset), !pressable});
        }
    }
    // Only when nothing changed while it was read.
    if (bus_.changesOf(service) == changes)
        cache_.insert(service, Cached{changes, bus_.now(), best->box, window.rect, text});
    co_return text;
}

QCoro::Task<std::vector<AccessibleRef>> TreeReader::matching(AccessibleRef frame, int states)
{
    const QVariantList arguments = listOf(statesRule(states), uint(1) /* canonical order */, limits_.maxNodes, true);
    QCoro::Task<QDBusMessage> asked = bus_.call(frame, kCollection, QStringLiteral("GetMatches"), arguments);
    const QDBusMessage matches = co_await asked;
    if (answered(matches))
        co_return refsOf(matches);
    if (ranOut(matches))
        co_return {};
    co_return co_await walk(frame, states);
}

QCoro::Task<std::optional<AccessibleRef>> TreeReader::focusedEditable(WindowFacts window, bool mustBeSure)
{
    const WindowOutcome found = co_await findWindow(window);
    const auto* frame = std::get_if<FoundWindow>(&found);
    if (!frame || (mustBeSure && !frame->sure))
        co_return std::nullopt;
    const std::vector<AccessibleRef> focused =
        co_await matching(frame->ref, (1 << kShowing) | (1 << kFocused) | (1 << kEditable));
    if (!focused.empty())
        co_return focused.back(); // the innermost: a combo box holds its entry
    if (frame->active)
        co_return std::nullopt;
    // A window the toolkit does not know to be active marks no focus (a headless compositor
    // with no keyboard): its one field is where typing goes.
    const std::vector<AccessibleRef> fields = co_await matching(frame->ref, (1 << kShowing) | (1 << kEditable));
    if (fields.size() == 1)
        co_return fields.front();
    co_return std::nullopt;
}

QCoro::Task<std::vector<AccessibleRef>> TreeReader::walk(AccessibleRef frame, int states)
{
    QElapsedTimer walking;
    walking.start();
    std::vector<AccessibleRef> showing;
    std::vector<AccessibleRef> level;
    level.push_back(frame);
    while (!level.empty() && int(showing.size()) < limits_.maxNodes && walking.elapsed() < limits_.walk.count()) {
        std::vector<QCoro::Task<QDBusMessage>> children;
        for (const AccessibleRef& ref : level)
            children.push_back(bus_.call(ref, kAccessible, QStringLiteral("GetChildren")));
        std::vector<AccessibleRef> next;
        for (auto& list : children)
            for (AccessibleRef& ref : refsOf(co_await list))
                next.push_back(std::move(ref));
        if (bus_.unresponsive(frame.service))
            co_return {};
        std::vector<QCoro::Task<QDBusMessage>> stateOf;
        for (const AccessibleRef& ref : next)
            stateOf.push_back(bus_.call(ref, kAccessible, QStringLiteral("GetState")));
        level.clear();
        for (std::size_t i = 0; i < next.size(); ++i) {
            const QDBusMessage state = co_await stateOf[i];
            if (!hasState(state, kShowing) || int(showing.size()) >= limits_.maxNodes)
                continue;
            if (hasStates(state, states))
                showing.push_back(next[i]);
            level.push_back(next[i]);
        }
    }
    co_return showing;
}

} // namespace quib
