#pragma once

// The drag data the album page's outline trees (AlbumTreeView, frmPhoto as their handler) take:
// a page cell's picture (its node tag as text) and an album tree node (its tag).

inline constexpr char CellPictureMime[] = "application/x-mnemora-cell-picture";
inline constexpr char OutlineNodeMime[] = "application/x-mnemora-outline-node";
