/*
 * Judges pictures by cost before they are decoded or rendered and returns the reason for a refusal
 * as text, empty when the picture passes. Raster pictures are judged from declared size and format
 * alone, the sides first and then the bytes a decode would take. SVG text is read once into a flat
 * list of elements linked by index, the names in `<use>` are joined to those indices, and a walk
 * from the root adds up what would be drawn. Nothing is kept between calls.
 */
#include "platform/files/picturebudget.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace picturebudget {

qint64 decodeBytes(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return 0;
    // Widened before multiplying, so large sides do not overflow an int.
    const qint64 pixels = qint64(size.width()) * size.height();
    // An unknown format is counted as 32 bits a pixel and, not being ARGB32, also pays for the
    // copy: 1024 x 1024 comes to 4 MiB + 4 MiB.
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    qint64 bytes = (pixels * bits + 7) / 8;
    if (format != QImage::Format_ARGB32)
        bytes += pixels * 4;
    return bytes;
}

QString rasterRefusal(QSize declared, QImage::Format format)
{
    if (declared.isEmpty())
        return QStringLiteral("declares no size");
    // A side of exactly 1024 passes. The byte limit still matters within it: at 128 bits a pixel,
    // 1024 x 1024 takes 16 MiB plus 4 MiB for the copy and is refused.
    if (declared.width() > kMaxSide || declared.height() > kMaxSide)
        return QStringLiteral("declares %1 x %2 pixels, more than %3 x %3")
            .arg(declared.width())
            .arg(declared.height())
            .arg(kMaxSide);
    const qint64 bytes = decodeBytes(declared, format);
    if (bytes > kMaxDecodeBytes)
        return QStringLiteral("would take %1 bytes to decode, more than %2").arg(bytes).arg(kMaxDecodeBytes);
    return {};
}

namespace {

// One element: what it holds, and the element a <use> names (-1 for none).
struct Element {
    std::vector<int> children;
    int uses = -1;
};

QString useTarget(const QXmlStreamAttributes& attributes)
{
    // xlink:href of SVG 1.1, or plain href.
    for (const QXmlStreamAttribute& attribute : attributes) {
        // The name is compared without its prefix, so both spellings match and the first one
        // decides. A value that does not start with "#" counts as naming nothing.
        if (attribute.name() == u"href") {
            const QStringView value = attribute.value().trimmed();
            return value.startsWith(u'#') ? value.mid(1).toString() : QString();
        }
    }
    return {};
}

} // namespace

QString svgRefusal(const QByteArray& document)
{
    if (document.startsWith("\x1f\x8b"))
        return QStringLiteral("is compressed");
    std::vector<Element> elements;
    std::vector<QString> targets; // the id each element's <use> names
    QHash<QString, int> ids;
    std::vector<int> open;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Never empty here: the reader reports an end only for an element whose start it has
            // reported, self-closing ones included.
            open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Checked before the element is stored, so 10000 pass and the next one ends the reading.
        if (int(elements.size()) == kMaxSvgElements)
            return QStringLiteral("holds more than %1 elements").arg(kMaxSvgElements);
        const int index = int(elements.size());
        elements.emplace_back();
        if (!open.empty())
            elements[std::size_t(open.back())].children.push_back(index);
        open.push_back(index);
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString id = attributes.value(QStringLiteral("id")).toString();
        // The first element with an id keeps it; later duplicates are ignored.
        if (!id.isEmpty() && !ids.contains(id))
            ids.insert(id, index);
        // Pushed for every element, empty or not, to keep targets in step with elements.
        targets.push_back(xml.name() == u"use" ? useTarget(attributes) : QString());
    }
    if (xml.hasError())
        return QStringLiteral("is no readable XML (%1)").arg(xml.errorString());
    if (elements.empty())
        return QStringLiteral("holds no element");
    // A <use> may name an element that comes later, so they are joined once all are read.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!targets[i].isEmpty())
            elements[i].uses = ids.value(targets[i], -1);
    }

    // What each element draws: itself, what it holds, and through a <use> what
    // it names, counted depth first without recursion (documents nest deeply),
    // each element once.
    enum class State : char { Fresh, Open, Done };
    std::vector<State> state(elements.size(), State::Fresh);
    std::vector<qint64> drawn(elements.size(), 1);
    // An element and how many of the elements it depends on have been counted.
    std::vector<std::pair<int, std::size_t>> stack{{0, 0}};
    // Starting at the root is enough, as readable XML has a single root that holds all the rest.
    state[0] = State::Open;
    while (!stack.empty()) {
        auto& [index, next] = stack.back();
        const Element& element = elements[std::size_t(index)];
        const std::size_t depends = element.children.size() + (element.uses >= 0 ? 1 : 0);
        if (next == depends) {
            state[std::size_t(index)] = State::Done;
            const qint64 count = drawn[std::size_t(index)];
            stack.pop_back();
            if (!stack.empty()) {
                qint64& parent = drawn[std::size_t(stack.back().first)];
                // Example: a group of two shapes counts 3, a `<use>` of it 1 + 3 = 4, and a root
                // holding the group and two such uses 1 + 3 + 4 + 4 = 12.
                parent = std::min(parent + count, kMaxSvgDrawn + 1);
                if (parent > kMaxSvgDrawn)
                    return QStringLiteral("draws more than %1 elements through <use>").arg(kMaxSvgDrawn);
            }
            continue;
        }
        const int dependency = next < element.children.size() ? element.children[next] : element.uses;
        // Advanced before the push below, which may move the stack's storage and leave index and
        // next dangling.
        ++next;
        switch (state[std::size_t(dependency)]) {
        // Open means still on the stack, so this catches a `<use>` naming itself, an ancestor, or
        // a loop through other uses.
        case State::Open:
            return QStringLiteral("has a <use> inside the element it names");
        // Already counted, perhaps through an earlier `<use>`: its total is added again without a
        // second walk, so repeated uses cost no extra time.
        case State::Done: {
            qint64& own = drawn[std::size_t(index)];
            own = std::min(own + drawn[std::size_t(dependency)], kMaxSvgDrawn + 1);
            if (own > kMaxSvgDrawn)
                return QStringLiteral("draws more than %1 elements through <use>").arg(kMaxSvgDrawn);
            break;
        }
        case State::Fresh:
            state[std::size_t(dependency)] = State::Open;
            stack.emplace_back(dependency, 0);
            break;
        }
    }
    return {};
}

} // namespace picturebudget
