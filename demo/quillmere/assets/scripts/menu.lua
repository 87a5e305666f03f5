-- The demo's main menu: a name field, a volume slider, "Play" and "Quit".
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Bitmap{ name = "backdrop", image = "images/backdrop", x = 0, y = 0 },
    Text{ name = "title", x = kCenter, y = 70, w = 800, h = 70, label = "MENU_TITLE", font = kTitleFont,
          flags = kHAlignCenter },
    Text{ name = "subtitle", x = kCenter, y = 140, w = 800, h = 30, label = "MENU_SUBTITLE",
          font = kTextFont, flags = kHAlignCenter },
    Text{ name = "namelabel", x = 262, y = 230, w = 170, h = 36, label = "MENU_NAME", font = kTextFont,
          flags = kVAlignCenter },
    Bitmap{ name = "namefield", image = "images/field", x = 442, y = 230 },
    TextEdit{ name = "playername", x = 452, y = 232, w = 300, h = 32, length = 16, font = kTextFont,
              flags = kVAlignCenter },
    Text{ name = "volumelabel", x = 262, y = 296, w = 170, h = 36, label = "MENU_VOLUME", font = kTextFont,
          flags = kVAlignCenter },
    Slider{ name = "volume", x = 442, y = 302, w = 320, h = 24, railtop = "images/rail_top",
            railmid = "images/rail_mid", railbot = "images/rail_bottom", sliderimage = "images/thumb",
            sliderrollimage = "images/thumb_hover", value = 0.5 },
    MenuButton( "play", kCenter, 400, "MENU_PLAY", { default = true } ),
    MenuButton( "quit", kCenter, 470, "MENU_QUIT", { cancel = true } ),
    Text{ name = "status", x = kCenter, y = 580, w = 900, h = 40, label = "MENU_HINT",
          font = kTextFont, flags = kHAlignCenter },
}
