-- Fonts and the look of the demo's buttons, shared by its dialogs.
kTitleFont = { "__DEFAULT", 44, Color( 240, 220, 160 ) }
kTextFont = { "__DEFAULT", 20, Color( 230, 235, 245 ) }
kButtonFont = { "__DEFAULT", 22, Color( 255, 255, 255 ) }

-- A push button of the demo's images with a centred label; extra keys come from t.
function MenuButton( name, x, y, label, t )
    t = t or {}
    t.name = name
    t.x = x
    t.y = y
    t.graphics = { "images/button", "images/button_down", "images/button_hover" }
    t.sound = "sounds/click"
    t.rolloversound = "sounds/hover"
    table.insert( t, Text{ name = "label", x = 0, y = 0, w = kMax, h = kMax, label = label, font = kButtonFont,
                           flags = kHAlignCenter + kVAlignCenter } )
    return Button( t )
end
