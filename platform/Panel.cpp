/*
 * Each setter changes one bound and passes the other three on as they currently are.
 */
#include "platform/Panel.h"

void TPanel::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void TPanel::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void TPanel::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void TPanel::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
