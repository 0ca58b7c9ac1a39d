#ifndef WINDOWEDGES_H
#define WINDOWEDGES_H

#include <QPoint>
#include <QRect>
#include <Qt>

// The borders of a frameless window: which edge or corner a point is over,
// the cursor that says so, and the frame a drag on it asks for.
class WindowEdges
{
public:
    // Interior moves the window; the others resize it.
    enum Region {
        Interior = 0,
        Left = 1,
        Top = 2,
        Right = 3,
        Bottom = 4,
        TopLeft = 5,
        BottomLeft = 6,
        TopRight = 7,
        BottomRight = 8
    };

    static constexpr int EdgeWidth = 10;
    static constexpr int MinResizeExtent = 30;

    static Region regionAt(int x, int y, int frameWidth, int frameHeight);
    static Qt::CursorShape cursorFor(Region region);
    // The edges a compositor's resize is asked to follow; none for Interior.
    static Qt::Edges edgesOf(Region region);
    // Moves the edges the region names to the cursor; false, leaving frame
    // alone, when both width and height would be MinResizeExtent or less.
    static bool resizedFrame(QRect &frame, Region region, QPoint cursor);
};

#endif
