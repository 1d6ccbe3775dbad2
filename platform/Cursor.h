#pragma once

// The pointer display counter: false lowers it by one, true raises it by one; returns the new
// count. The pointer is hidden while the count is below zero.
int ShowCursor(bool show);
