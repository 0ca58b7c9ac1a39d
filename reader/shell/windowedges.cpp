/*
 * Sorts a point of a frameless window into an edge, a corner or the interior, then turns that
 * Region into a cursor shape, into the Qt edges a compositor resize follows, and into a new frame
 * for a drag. regionAt feeds the other three: its value indexes the cursor table and picks the
 * sides that edgesOf and resizedFrame move.
 */
#include "windowedges.h"

WindowEdges::Region WindowEdges::regionAt(int x, int y, int frameWidth, int frameHeight)
{
    // With EdgeWidth 10, near is 9. In a frame 400 wide, x=392 gives right=8, so that point is on
    // the right side.
    const int near = EdgeWidth - 1;
    const int right = frameWidth - x;
    const int bottom = frameHeight - y;
    // Corners are tested before the plain sides, so a point near two sides gets the corner.
    if (x <= near && y <= near)
        return TopLeft;
    if (x <= near && bottom <= near)
        return BottomLeft;
    if (x <= near)
        return Left;
    if (right <= near && y <= near)
        return TopRight;
    if (right <= near && bottom <= near)
        return BottomRight;
    if (right <= near)
        return Right;
    // Exactly EdgeWidth in from a side is neither that side nor the top or
    // bottom edge.
    const bool clearOfSides = x > EdgeWidth && right > EdgeWidth;
    // For example, x=10, y=3 in a 400-wide frame is not Left (10 > 9), but clearOfSides is false,
    // so the result is Interior, not Top.
    if (clearOfSides && y <= near)
        return Top;
    if (clearOfSides && bottom <= near)
        return Bottom;
    return Interior;
}

Qt::CursorShape WindowEdges::cursorFor(Region region)
{
    // The entries follow the enum values 0 to 8, so reordering Region or this list breaks the
    // mapping.
    static constexpr Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,     // Interior
        Qt::SizeHorCursor,   // Left
        Qt::SizeVerCursor,   // Top
        Qt::SizeHorCursor,   // Right
        Qt::SizeVerCursor,   // Bottom
        Qt::SizeFDiagCursor, // TopLeft
        Qt::SizeBDiagCursor, // BottomLeft
        Qt::SizeBDiagCursor, // TopRight
        Qt::SizeFDiagCursor, // BottomRight
    };
    return shapes[region];
}

Qt::Edges WindowEdges::edgesOf(Region region)
{
    Qt::Edges edges;
    if (region == Left || region == TopLeft || region == BottomLeft)
        edges |= Qt::LeftEdge;
    if (region == Right || region == TopRight || region == BottomRight)
        edges |= Qt::RightEdge;
    if (region == Top || region == TopLeft || region == TopRight)
        edges |= Qt::TopEdge;
    if (region == Bottom || region == BottomLeft || region == BottomRight)
        edges |= Qt::BottomEdge;
    return edges;
}

bool WindowEdges::resizedFrame(QRect &frame, Region region, QPoint cursor)
{
    // The edges are set on a copy so that frame stays as it was when the resize is refused. For
    // example, QRect(100,100,400,300) dragged Left to x=460 keeps right at 499, giving width 40
    // and height 300, which is accepted.
    QRect next = frame;
    if (region == Left || region == TopLeft || region == BottomLeft)
        next.setLeft(cursor.x());
    if (region == Right || region == TopRight || region == BottomRight)
        next.setRight(cursor.x());
    if (region == Top || region == TopLeft || region == TopRight)
        next.setTop(cursor.y());
    if (region == Bottom || region == BottomLeft || region == BottomRight)
        next.setBottom(cursor.y());
    // The resize is refused only when both extents are small; a width of 20 with a height of 300
    // is still applied.
    if (next.width() <= MinResizeExtent && next.height() <= MinResizeExtent)
        return false;
    frame = next;
    return true;
}
