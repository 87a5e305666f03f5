-- Sending the player's best score: a name (anonymous) or an account with its password.
ReadFile( "scripts/styles.lua" )
gReturnValue = nil
loadstring( GetLuaServerSubmitSetupVars( false ) )()

function SwitchModes( connecting )
    SetWindowVisible( "form", not connecting )
    SetWindowVisible( "submitconnect", connecting )
end

MakeDialog{
    Bitmap{ name = "panel", image = "images/panel", x = kCenter, y = kCenter },
    SubmitWindow{ name = "submitter", x = 0, y = 0, w = 1024, h = 768,
        Window{ name = "form", x = 0, y = 0, w = 1024, h = 768,
            Text{ name = "namelabel", x = 302, y = 300, w = 150, h = 32, label = "SUBMIT_NAME", font = kTextFont },
            TextEdit{ name = "nameedit", x = 462, y = 300, w = 260, h = 32, length = 16, font = kTextFont,
                      label = gNameEdit },
            Text{ name = "accountlabel", x = 302, y = 340, w = 150, h = 32, label = "SUBMIT_ACCOUNT", font = kTextFont },
            TextEdit{ name = "accountedit", x = 462, y = 340, w = 260, h = 32, length = 32, font = kTextFont,
                      label = gAccountEdit },
            TextEdit{ name = "passedit", x = 462, y = 380, w = 260, h = 32, length = 32, font = kTextFont,
                      password = true, label = gPassEdit },
            MenuButton( "submittoserver", 302, 430, "HISCORE_SUBMIT", { command = function()
                SubmitToServer( GetLabel( "nameedit" ), GetLabel( "accountedit" ), GetLabel( "passedit" ),
                                gRemember, false )
            end } ),
            MenuButton( "cancel", 522, 430, "BACK", { close = true, cancel = true } ),
        },
        Text{ name = "submitconnect", x = kCenter, y = 360, w = 400, h = 36, label = "SUBMIT_CONNECT",
              font = kTextFont, flags = kHAlignCenter },
        Text{ name = "submiterror", x = kCenter, y = 320, w = 440, h = 60, label = "", font = kTextFont,
              flags = kHAlignCenter },
        MenuButton( "submiterrorok", kCenter, 430, "BACK", { close = true } ),
    },
}
