-- Asks whether to start a game; "OK" and "Cancel" close the dialog and return their names.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Bitmap{ name = "panel", image = "images/panel", x = kCenter, y = kCenter },
    Text{ name = "question", x = kCenter, y = 300, w = 440, h = 80,
          label = "#" .. GetString( "CONFIRM_QUESTION", gPlayerName ), font = kTextFont,
          flags = kHAlignCenter + kVAlignCenter },
    MenuButton( "ok", 302, 410, "CONFIRM_OK", { close = true, default = true } ),
    MenuButton( "cancel", 522, 410, "CONFIRM_CANCEL", { close = true, cancel = true } ),
}
