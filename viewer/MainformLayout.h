#pragma once

// The viewer window's stored layout: every setting the window and its components carry from the
// start, and which handler serves which event. Code changes none of it except where the handlers
// say so.

#include "viewer/Mainform.h"

inline const TFormLayout fMainLayout{
    .Name = "fMain",
    .Caption = "Kinolo",
    .BorderStyle = bsNone,
    .Color = clBlack,
    .AutoSize = true,
    .Position = poDefault,
    .Left = 281,
    .Top = 121,
    .ClientWidth = 472,
    .ClientHeight = 311,
    .KeyPreview = true,
    .AccessibleDescription = "De film speelt. Druk op Escape om te stoppen.",
};

inline const TFormEvents<TfMain> fMainEvents{
    .OnShow = &TfMain::FormShow,
    .OnKeyPress = &TfMain::FormKeyPress,
    .OnCloseQuery = &TfMain::FormCloseQuery,
    .OnScreenChange = &TfMain::FormScreenChange,
};

inline const TPanelLayout PanelLayout{
    .Name = "Panel",
    .Left = 0,
    .Top = 0,
    .Width = 472,
    .Height = 311,
    .BevelOuter = bvNone,
    .Color = clBlack,
    .Caption = "",
    .TabOrder = 1,
};

inline const TMediaPlayerLayout MPLayout{
    .Name = "MP",
    .Visible = false,
    .Display = "Panel",
    .DeviceType = dtAutoSelect,
    .AutoOpen = false,
    .Shareable = false,
    .AutoRewind = true,
    .VisibleButtons = {btPlay, btPause, btStop, btNext, btPrev, btStep},
    .Anchors = {akLeft, akBottom},
    .Left = 32,
    .Top = 140,
    .Width = 169,
    .Height = 30,
    .TabOrder = 0,
};

inline const TOpenDialogLayout OpenDialogLayout{
    .Name = "OpenDialog",
    .Title = "Kies een filmpje...",
    .Filter = "WMV|*.wmv|MPG|*.mpg|AVI|*.avi",
    .FilterIndex = 1,
    .Options = {ofHideReadOnly, ofExtensionDifferent, ofEnableSizing},
};
