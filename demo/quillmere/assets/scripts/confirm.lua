-- A yes-or-no question over whatever is on screen:
--   DisplayDialog{ "scripts/confirm.lua", question = LABEL, text = LABEL }
-- answers "yes" for "Yes" and "no" for "No" (or Escape). A label beginning with "#" is shown as it stands.
ReadFile( "scripts/styles.lua" )

local asked = gDialogTable
MakeDialog{
    Bitmap{ name = "confirmPanel", image = "images/dialog", x = kCenter, y = kCenter,
        Text{ name = "question", x = 20, y = 26, w = 480, h = 56, label = asked.question, font = kHeadingFont,
              flags = kHAlignCenter + kVAlignCenter },
        Text{ name = "detail", x = 40, y = 96, w = 440, h = 100, label = asked.text, font = kTextFont,
              flags = kHAlignCenter + kVAlignCenter },
        MenuButton( "yes", 40, 220, "YES", { command = function() CloseWindow( "yes" ) end } ),
        MenuButton( "no", 280, 220, "NO", { cancel = true, default = true, command = function() CloseWindow( "no" ) end } ),
    },
}
