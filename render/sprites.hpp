// The UI sprite set: named vector drawings made with ImGui draw lists, so panels, buttons and
// icons scale to any rect and any window without image files. Every sprite fills the rect it
// is given (icons keep their square, centred in it) and is multiplied by a tint: white shows
// the natural colours, a colour recolours the sprite (a grey button tinted blue, a white ring
// tinted gold).
//
// Panels and shapes
//   panel            light rounded panel with a soft drop shadow and a bevel
//   panel_dark       dark translucent panel for over the 3D view
//   panel_header     ribbon banner with folded tails, for page titles
//   card             white card with a shadow, for list entries
//   rounded          plain rounded rect in the tint
//   white            plain rect in the tint
//   glow             radial soft glow, bright in the middle and fading to nothing
//   strip            diagonal warning stripes (yellow and black)
//   shine            diagonal band of light, for a sweep across a button
//   bar_bg           dark sunken track of a progress bar
//   bar_fill         glossy green fill of a progress bar
//   ring             circle outline
//   circle           filled circle
// Buttons (glossy, with a darker lip underneath)
//   button_green, button_blue, button_orange, button_red, button_purple, button_grey
//   button_round     round blue button for icons
// Icons
//   icon_coin        gold coin with a star          icon_key          gold key
//   icon_car         red car from the side          icon_lock         padlock
//   icon_star        gold star                      icon_star_empty   star slot, not yet earned
//   icon_gear        settings cog                   icon_sound_on     speaker with waves
//   icon_sound_off   speaker struck through         icon_vibrate_on   phone shaking
//   icon_vibrate_off phone struck through           icon_piggy        piggy bank
//   icon_chest_closed wooden chest, shut            icon_chest_open   chest, open with gold
//   icon_gift        wrapped present                icon_trophy       gold cup
//   icon_badge       medal on a ribbon              icon_play         play triangle
//   icon_arrow_left  arrow pointing left            icon_arrow_right  arrow pointing right
//   icon_close       cross                          icon_video        film camera
//   icon_share       share graph                    icon_check        check mark
//   icon_fuel        fuel can                       icon_flag         chequered flag
//   icon_home        house                          icon_garage       garage with door
//   icon_missions    clipboard with tasks           icon_privacy      shield with a check
//   icon_gamepad     game controller                icon_hand         pointing hand (tutorial)
//   icon_speed       speedometer
// Level map
//   node             level node of the map           node_highlight    the current level's node
//   marker           map pin over the current level
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/math.hpp"

struct ImDrawList;
struct ImVec2;

namespace render {

// Draws a sprite into `list` over the rect [min, max] (window pixels), tinted.
using SpriteFn =
    std::function<void(ImDrawList* list, const ImVec2& min, const ImVec2& max, engine::Color tint)>;

// Adds or replaces a sprite.
void registerSprite(const std::string& name, SpriteFn fn);
bool hasSprite(const std::string& name);
// Every sprite name, sorted.
std::vector<std::string> spriteNames();
// Draws a sprite by name. An unknown name is logged once and drawn as a rounded rect in the
// tint.
void drawSprite(ImDrawList* list, const std::string& name, const ImVec2& min, const ImVec2& max,
                engine::Color tint);

// Helpers for drawing code: recolour or move what was drawn since a vertex mark.
int vertexMark(ImDrawList* list);
// Linear gradient from colour c0 at p0 to c1 at p1 over the vertices since `mark`; vertex alpha
// (the anti-aliased edge) is kept.
void shadeLinear(ImDrawList* list, int mark, const ImVec2& p0, const ImVec2& p1, engine::Color c0,
                 engine::Color c1);
// Turns the vertices since `mark` by `degrees` (counter-clockwise as seen) about `pivot`.
void rotateVertices(ImDrawList* list, int mark, const ImVec2& pivot, float degrees);

}  // namespace render
