#include "chunkwidths.h"

#include <private/qtextengine_p.h>

#include <algorithm>

ChunkWidths::ChunkWidths(const QString &chunk, const QFont &font)
    : engine(std::make_unique<QStackTextEngine>(chunk, font))
{
    const int separator = chunk.indexOf(QChar(0x9c));
    measurable = separator >= 0 ? separator : chunk.length();
}

ChunkWidths::~ChunkWidths() = default;

int ChunkWidths::advance(int count) const
{
    const int length = std::min(count, measurable);
    if (length <= 0)
        return 0;
    return qRound(engine->width(0, length));
}
