// The carousel of the maker's other games: one page per cached game, paged by a swipe or the
// arrow buttons, with page dots. A release pages by the last frame's movement, or, after a slow
// drag, by the whole drag when it covers more than a quarter of the screen; the strip then
// glides to the page at the release's speed (50 to 100 reference pixels a frame). The pages are
// built once from the cached games, side by side at one reference width apart.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/ui.hpp"

class SliderView_Vantrel : public engine::Behaviour {
  public:
    static SliderView_Vantrel* Instance;

    engine::RectTransform* Content = nullptr;     // the strip, moved horizontally
    engine::GameObject* ItemPrefab = nullptr;     // one page (a template)
    engine::RectTransform* ScrollView = nullptr;  // the visible window
    std::vector<engine::Transform*> items;        // the built pages, in order
    float referenceWidth = 1280;                  // w: one page's width
    std::string CheckedImage = "circle", UnCheckedImage = "ring";
    std::vector<engine::Image*> Dots;

    int childCount = 3;  // pages
    int ShowingItem = 0;
    int PreviousItem = -1;
    bool isDragging = false;
    engine::Vector2 delta{0, 0};
    engine::Vector2 lastPos{0, 0}, firstPos{0, 0};

    // "Left" pages back, "Right" forward, wrapping; other texts do nothing.
    void Arrow(const std::string& arrowType);
    // Moves the strip so that `target` (a page) is brought into the window.
    void SnapTo(engine::Transform* target);
    // One page per cached game that is not installed, each showing its cached picture; the
    // dot of each page is switched on. Runs once, when the slider first runs.
    void BuildItems();
    // One frame of paging from the pointer: pressed, held or released this frame.
    void Page(bool pressed, bool held, bool released, engine::Vector2 pointer, float screenWidth);

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;

  private:
    engine::Routine LoadItem(engine::Transform* item, int index);
    bool built_ = false;
    void Back();
    void Forward();
    void Glide();
    void DrawDots();
};
