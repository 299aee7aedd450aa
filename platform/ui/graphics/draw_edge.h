#pragma once
// The class library's three-dimensional edges (DrawEdge) on a QPainter: one-pixel lines in the system's
// highlight, light, shadow and dark-shadow colours.
#include <QRect>

class QPainter;

constexpr unsigned BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8;
constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER, EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr unsigned BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8, BF_TOPLEFT = BF_LEFT | BF_TOP,
                   BF_BOTTOMRIGHT = BF_RIGHT | BF_BOTTOM, BF_RECT = 15, BF_ADJUST = 0x2000;

// Draws the outer edge on the rectangle's border and the inner one a pixel inside it. R is in the class
// library's sense (right and bottom exclusive). With BF_ADJUST, R shrinks by the drawn edges.
void DrawEdge(QPainter& Painter, QRect& R, unsigned Edge, unsigned Flags);
// A one-pixel frame in Color (a TColor) around R (right and bottom exclusive).
void FrameRectColor(QPainter& Painter, const QRect& R, int Color);
