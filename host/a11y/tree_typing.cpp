#include "host/a11y/tree_typing.h"

#include <QDBusArgument>

namespace quib {

namespace {

const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kEditable = QStringLiteral("org.a11y.atspi.EditableText");

bool ok(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

QString textOf(const QDBusMessage& reply)
{
    return ok(reply) ? reply.arguments().constFirst().toString() : QString();
}

// Built outside the coroutines: GCC 12 cannot keep a braced list alive across a suspension.
template <typename... Items> QVariantList listOf(Items... items)
{
    QVariantList list;
    (list.append(QVariant::fromValue(items)), ...);
    return list;
}

} // namespace

bool holdsTyped(const QString& before, const QString& after, const QString& typed, bool overSelection)
{
    if (typed.isEmpty())
        return after == before;
    // Over a selection an unchanged field took nothing, whatever the text.
    if (overSelection && after == before)
        return false;
    for (qsizetype at = after.indexOf(typed); at >= 0; at = after.indexOf(typed, at + 1)) {
        const QStringView head = QStringView(after).left(at);
        const QStringView tail = QStringView(after).mid(at + typed.size());
        const qsizetype kept = head.size() + tail.size();
        if ((overSelection ? kept <= before.size() : kept == before.size()) && QStringView(before).startsWith(head) &&
            QStringView(before).endsWith(tail))
            return true;
    }
    return false;
}

TreeTyping::TreeTyping(AtspiBus& bus, TreeReader& tree) : bus_(bus), tree_(tree) {}

QCoro::Task<TreeTyping::Outcome> TreeTyping::type(WindowFacts window, QString text, bool mustBeSure)
{
    const std::optional<AccessibleRef> field = co_await tree_.focusedEditable(window, mustBeSure);
    if (!field)
        co_return Outcome::NotTaken;
    const QVariantList whole = listOf(0, -1);
    const QDBusMessage read = co_await bus_.call(*field, kText, QStringLiteral("GetText"), whole);
    if (!ok(read))
        co_return Outcome::NotTaken;
    const QString before = textOf(read);

    // Typing replaces a selection, as keys would; else it goes in at the caret. Offsets are the
    // toolkit's own and go back to it unchanged.
    int from = -1, to = -1;
    bool overSelection = false, atEnd = false;
    const QDBusMessage selection = co_await bus_.call(*field, kText, QStringLiteral("GetSelection"), listOf(0));
    if (ok(selection) && selection.arguments().size() >= 2) {
        from = selection.arguments().at(0).toInt();
        to = selection.arguments().at(1).toInt();
    }
    if (from < 0 || to <= from) {
        const QVariant caret = co_await bus_.property(*field, kText, QStringLiteral("CaretOffset"));
        if (!caret.isValid())
            co_return Outcome::NotTaken;
        // A caret past the end is held to it, in the toolkit's own count.
        const QVariant count = co_await bus_.property(*field, kText, QStringLiteral("CharacterCount"));
        from = to = std::clamp(caret.toInt(), 0, count.isValid() ? count.toInt() : caret.toInt());
        atEnd = count.isValid() && from == count.toInt();
    } else {
        overSelection = true;
        const QDBusMessage cut = co_await bus_.call(*field, kEditable, QStringLiteral("DeleteText"), listOf(from, to));
        if (!ok(cut))
            co_return Outcome::NotTaken;
    }
    // The length is counted in UTF-8 bytes (GTK's unit; never shorter than the others' units).
    const int length = int(text.toUtf8().size());
    const QDBusMessage inserted =
        co_await bus_.call(*field, kEditable, QStringLiteral("InsertText"), listOf(from, text, length));
    QDBusMessage back = co_await bus_.call(*field, kText, QStringLiteral("GetText"), whole);
    if (ok(inserted) && ok(back) && holdsTyped(before, textOf(back), text, overSelection))
        co_return Outcome::Typed;
    // Qt counts the end of a text with characters outside Latin-1 its own way and takes nothing
    // there: the whole text, set anew, needs no count.
    if (atEnd && ok(back) && textOf(back) == before) {
        const QDBusMessage set =
            co_await bus_.call(*field, kEditable, QStringLiteral("SetTextContents"), listOf(before + text));
        back = co_await bus_.call(*field, kText, QStringLiteral("GetText"), whole);
        if (ok(set) && ok(back) && textOf(back) == before + text)
            co_return Outcome::Typed;
    }
    const QString after = textOf(back);
    if (ok(back) && after == before)
        co_return Outcome::NotTaken;
    // Half taken: what was there comes back before keys type it all.
    const QDBusMessage restored =
        co_await bus_.call(*field, kEditable, QStringLiteral("SetTextContents"), listOf(before));
    const QDBusMessage check = co_await bus_.call(*field, kText, QStringLiteral("GetText"), whole);
    co_return ok(restored) && ok(check) && textOf(check) == before ? Outcome::NotTaken : Outcome::Spoiled;
}

} // namespace quib
