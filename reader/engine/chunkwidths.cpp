#include "chunkwidths.h"

#include <private/qtextengine_p.h>

#include <algorithm>

namespace {

constexpr int Unknown = -1;

} // namespace

ChunkWidths::ChunkWidths(const QString &chunk, const QFont &font)
    : chunk(chunk)
    , font(font)
    , known(chunk.length() + 1, Unknown)
{
    const int separator = chunk.indexOf(QChar(0x9c));
    measurable = separator >= 0 ? separator : chunk.length();
}

ChunkWidths::ChunkWidths(ChunkWidths &&) noexcept = default;

ChunkWidths::~ChunkWidths() = default;

int ChunkWidths::advance(int count) const
{
    const int length = std::clamp(count, 0, measurable);
    if (length == 0)
        return 0;
    int &width = known[length];
    if (width == Unknown) {
        if (!engine)
            engine = std::make_unique<QStackTextEngine>(chunk, font);
        width = qRound(engine->width(0, length));
    }
    return width;
}

void ChunkWidths::releaseShaping()
{
    engine.reset();
}
