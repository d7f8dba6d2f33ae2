// The wandering merchant behind the shop of the bottom bar: the runner
// tests' merchant (features/market_runner/tests/shop_game.h) drawn as the
// page, with the day's goods: two priced in resources and a free refresh
// that brings nothing more.

#include "shop_game.h"
#include "game_parts.h"

namespace simgame {

void install_merchant(Builder& b) {
  const State st = b.state();
  for (const auto& main : b.main_screens)
    if (main != "map")
      b.tap(main, {0.534, 0.93, 0.634, 1.0}, "merchant", {}, [](GameState& g) { g.shop->page = "shop_other"; });
  testkit::SimScreen page;
  page.name = "merchant";
  page.paint = [st](common::Frame& f) {
    std::lock_guard lock(st->mutex);
    st->shop->frame().copyTo(f);
  };
  b.device().screen(std::move(page));
  b.device().on_input(
      "merchant",
      [st](FracPoint p) {
        std::lock_guard lock(st->mutex);
        st->shop->tap(p);
      },
      [](int) {});
  b.back("merchant", "home");
  b.entered("home", [](GameState& g) { g.shop->page = "home"; });
}

void reset_merchant(GameState& g) {
  if (!g.shop) {
    g.shop = std::make_shared<shoptest::ShopGame>();
    g.shop->draw_texts = true;
  }
  const shoptest::GameSlot sold = shoptest::slot_of(shoptest::Pill::sold_out);
  g.shop->slots = {shoptest::slot_of(shoptest::Pill::resource), sold, sold,
                   shoptest::slot_of(shoptest::Pill::resource), sold, sold};
  shoptest::RefreshStep free;
  free.next = std::vector<shoptest::GameSlot>(6, sold);
  g.shop->refreshes = {free};
}

}  // namespace simgame
