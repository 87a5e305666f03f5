-- The options: full screen and sound off (ticked while on), the two volumes (stored by "Back"), with hover
-- hints.
ReadFile( "scripts/styles.lua" )

local function Slider2( name, y )
    return Slider{ name = name, x = 442, y = y, w = 320, h = 24, railtop = "images/rail_top",
                   railmid = "images/rail_mid", railbot = "images/rail_bottom", sliderimage = "images/thumb",
                   sliderrollimage = "images/thumb_hover" }
end

MakeDialog{
    Bitmap{ name = "backdrop", image = "images/backdrop", x = 0, y = 0 },
    OptionsWindow{ name = "options", x = 0, y = 0, w = 1024, h = 768,
        Heading( "OPTIONS_TITLE" ),
        Bitmap{ name = "optionsPanel", image = "images/dialog", x = kCenter, y = 170 },
        MenuButton( "fullscreen", 262, 200, "OPTIONS_FULLSCREEN",
                    { type = kToggle, command = function() ToggleFullScreen() end } ),
        MenuButton( "mutebox", 522, 200, "OPTIONS_MUTE",
                    { type = kToggle, command = function() ToggleSoundMute() end } ),
        RolloverWindow{ name = "fullscreentip", x = 262, y = 200, w = 240, h = 48, activate = "tip",
                        text = GetString( "OPTIONS_TIP_FULLSCREEN" ) },
        RolloverWindow{ name = "mutetip", x = 522, y = 200, w = 240, h = 48, activate = "tip",
                        text = GetString( "OPTIONS_TIP_MUTE" ) },
        Text{ name = "effectslabel", x = 272, y = 300, w = 160, h = 36, label = "OPTIONS_EFFECTS", font = kTextFont },
        Slider2( "sfxlevelslider", 306 ),
        Text{ name = "musiclabel", x = 272, y = 360, w = 160, h = 36, label = "OPTIONS_MUSIC", font = kTextFont },
        Slider2( "musiclevelslider", 366 ),
        Text{ name = "tip", x = kCenter, y = 416, w = 480, h = 36, label = "", font = kTextFont,
              flags = kHAlignCenter },
        MenuButton( "back", kCenter, 600, "BACK",
                    { close = true, cancel = true, command = function() SaveVolumes() end } ),
    },
}
