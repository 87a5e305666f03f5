-- Sending the player's best score to the score server: a name (the score goes in anonymously) or an account
-- with its password. While it is sent only "Sending your score..." shows; a refusal shows the server's words
-- and a button back.
ReadFile( "scripts/styles.lua" )
gReturnValue = nil
loadstring( GetLuaServerSubmitSetupVars( false ) )()

function SwitchModes( connecting )
    SetWindowVisible( "form", not connecting )
    SetWindowVisible( "submitconnect", connecting )
end

local function Field( name, y, length, preset, password )
    return Bitmap{ name = name .. "field", image = "images/field", x = 170, y = y,
        TextEdit{ name = name, x = 10, y = 2, w = 300, h = 32, length = length, font = kTextFont,
                  flags = kVAlignCenter, label = preset, password = password } }
end

local function Label( name, y, label )
    return Text{ name = name, x = 30, y = y, w = 130, h = 36, label = label, font = kTextFont,
                 flags = kVAlignCenter }
end

MakeDialog{
    Bitmap{ name = "submitPanel", image = "images/submitpanel", x = kCenter, y = kCenter,
        Text{ name = "submitTitle", x = 0, y = 16, w = 520, h = 50, label = "SUBMIT_TITLE", font = kHeadingFont,
              flags = kHAlignCenter + kVAlignCenter },
        Text{ name = "submitScore", x = 20, y = 66, w = 480, h = 30,
              label = "#" .. GetString( "SUBMIT_TEXT", gEligibleScore ), font = kSmallFont,
              flags = kHAlignCenter + kVAlignCenter },
        SubmitWindow{ name = "submitter", x = 0, y = 0, w = 520, h = 360,
            Window{ name = "form", x = 0, y = 0, w = 520, h = 360,
                Label( "namelabel", 110, "SUBMIT_NAME" ),
                Field( "nameedit", 110, 16, gNameEdit, false ),
                Label( "accountlabel", 160, "SUBMIT_ACCOUNT" ),
                Field( "accountedit", 160, 32, gAccountEdit, false ),
                Label( "passlabel", 210, "SUBMIT_PASSWORD" ),
                Field( "passedit", 210, 32, gPassEdit, true ),
                MenuButton( "submittoserver", 40, 290, "HISCORE_SUBMIT", { default = true, command = function()
                    SubmitToServer( GetLabel( "nameedit" ), GetLabel( "accountedit" ), GetLabel( "passedit" ),
                                    gRemember, false )
                end } ),
                MenuButton( "cancel", 280, 290, "BACK", { close = true, cancel = true } ),
            },
            Text{ name = "submitconnect", x = 0, y = 150, w = 520, h = 40, label = "SUBMIT_CONNECT",
                  font = kTextFont, flags = kHAlignCenter + kVAlignCenter },
            Text{ name = "submiterror", x = 30, y = 110, w = 460, h = 160, label = "", font = kTextFont,
                  flags = kHAlignCenter + kVAlignCenter },
            MenuButton( "submiterrorok", 160, 290, "BACK", { close = true } ),
        },
    },
}
SwitchModes( false )
-- The refusal's parts show only when a refusal comes.
SetWindowVisible( "submiterror", false )
SetWindowVisible( "submiterrorok", false )
