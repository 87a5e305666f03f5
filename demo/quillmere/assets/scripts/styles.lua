-- Fonts and the look of the demo's buttons, shared by its dialogs.
kTitleFont = { "__DEFAULT", 44, Color( 240, 220, 160 ) }
kHeadingFont = { "__DEFAULT", 36, Color( 240, 220, 160 ) }
kTextFont = { "__DEFAULT", 20, Color( 230, 235, 245 ) }
kSmallFont = { "__DEFAULT", 16, Color( 200, 190, 160 ) }
kBubbleFont = { "__DEFAULT", 18, Color( 60, 40, 20 ) }
kButtonFont = { "__DEFAULT", 22, Color( 255, 255, 255 ) }

-- A button of the demo's images with a centred label; extra keys come from t. A toggle shows a box that is
-- ticked while it is on, a radio button (a player of the player choice) a marker; both turn gold when on.
function MenuButton( name, x, y, label, t )
    t = t or {}
    t.name = name
    t.x = x
    t.y = y
    local text = { name = "label", x = 0, y = 0, w = kMax, h = kMax, label = label, font = kButtonFont,
                   flags = kHAlignCenter + kVAlignCenter }
    if t.type == kToggle then
        t.graphics = { "images/toggle_off", "images/toggle_on", "images/toggle_off_hover", "images/toggle_on_hover" }
        text.x, text.w, text.h = 44, 188, 48
    elseif t.type == kRadio then
        t.graphics = { "images/player_off", "images/player_on", "images/player_off_hover", "images/player_on_hover" }
    else
        t.graphics = { "images/button", "images/button_down", "images/button_hover" }
    end
    t.sound = "sounds/click"
    t.rolloversound = "sounds/hover"
    table.insert( t, Text( text ) )
    return Button( t )
end

-- A screen's heading, centred at the top.
function Heading( label )
    return Text{ name = "heading", x = kCenter, y = 36, w = 800, h = 56, label = label, font = kHeadingFont,
                 flags = kHAlignCenter + kVAlignCenter }
end
