// The attribute panel read whole: one OCR pass pairs value lines with their
// change texts, card colours give the tiers, a partial scan is fitted onto
// the six slots, and the readers of all six attributes and of the picked
// rows' changes build on that.

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "familiar_reforge/ocr.h"
#include "familiar_reforge/refine_reading.h"

namespace familiar_reforge {

namespace {

using detail::_cal_x;
using detail::_crop;

const common::Regex& attr_line_re() {
  static const common::Regex re(R"((?<![.,'`\d])(\d+(?:[.,'`]\d+)?)\s*%\s*[/|Il\\]\s*(\d+(?:[.,'`]\d+)?)\s*%?)");
  return re;
}

std::vector<double> as_vector(const std::array<double, PET_ROWS>& a) { return {a.begin(), a.end()}; }

std::vector<double> reference_rows(const cv::Mat& win_bgr) {
  auto detected = detect_row_ys(win_bgr);
  if (detected && !detected->empty()) return *detected;
  return as_vector(row_ys_calibrated());
}

double share(const cv::Mat& mask) { return static_cast<double>(cv::countNonZero(mask)) / mask.total(); }

}  // namespace

std::vector<ScannedRow> scan_rows(const cv::Mat& win_bgr) {
  const std::vector<RegionLine> lines = detail::_scan_region(win_bgr, SCAN_PANEL);
  const double attr_x_max = _cal_x(0.72);
  const double delta_x_min = _cal_x(0.69);
  std::vector<ScannedRow> rows;
  for (const RegionLine& l : lines) {
    if (l.fx >= attr_x_max) continue;
    const std::string t = common::replace_all(l.text, " ", "");
    auto m = attr_line_re().search(t);
    if (!m) continue;
    auto cur = detail::_num(m->group(1));
    auto cap = detail::_num(m->group(2));
    if (!detail::_valid_attr_pair(cur, cap)) continue;
    ScannedRow row{*cur, *cap, l.fy, std::nullopt, 0};
    row.delta_mag = detail::_delta_mag(common::cp_slice(t, m->end(0)));
    if (row.delta_mag)
      row.delta_sign = detail::_sign_in_box(win_bgr, {std::max(l.box.x1, _cal_x(0.7)), l.box.y1, l.box.x2, l.box.y2});
    rows.push_back(row);
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ScannedRow& a, const ScannedRow& b) { return a.row_y < b.row_y; });
  if (rows.empty()) return rows;

  const double tol = 0.02 * CALIB().sy;
  for (const RegionLine& l : lines) {
    if (l.fx < delta_x_min) continue;
    const std::string t = common::replace_all(l.text, " ", "");
    if (attr_line_re().search(t)) continue;
    auto mag = detail::_delta_mag(t);
    if (!mag) continue;
    ScannedRow* near = &rows.front();
    for (ScannedRow& r : rows)
      if (std::fabs(r.row_y - l.fy) < std::fabs(near->row_y - l.fy)) near = &r;
    if (std::fabs(near->row_y - l.fy) <= tol && !near->delta_mag) {
      near->delta_mag = mag;
      near->delta_sign = detail::_sign_in_box(win_bgr, l.box);
    }
  }
  return rows;
}

Tier classify_row_tier(const cv::Mat& win_bgr, double row_y, std::optional<double> cur, std::optional<double> cap) {
  const double sy = CALIB().sy;
  Tier color;
  const cv::Mat patch = _crop(win_bgr, _cal_x(0.072), row_y - 0.01 * sy, _cal_x(0.145), row_y + 0.018 * sy);
  if (!patch.empty() && patch.total() * patch.channels() >= 12) {
    cv::Mat hsv;
    cv::cvtColor(patch, hsv, cv::COLOR_BGR2HSV);
    cv::Mat p[3];
    cv::split(hsv, p);
    const cv::Mat& h = p[0];
    const cv::Mat& s = p[1];
    const cv::Mat& v = p[2];
    const cv::Mat valid = (v >= 65) & ~((s < 55) & (v > 185));
    if (cv::countNonZero(valid) >= 8) {
      const cv::Mat sat = valid & (s >= 75);
      const std::pair<std::string_view, cv::Mat> votes[] = {
          {TIER_WHITE, valid & (s < 75)},
          {TIER_ORANGE, sat & ((h <= 30) | (h >= 165))},
          {TIER_GREEN, sat & (h >= 35) & (h <= 88)},
          {TIER_BLUE, sat & (h >= 89) & (h <= 116)},
          {TIER_PURPLE, sat & (h >= 117) & (h <= 164)},
      };
      int best_count = -1;
      std::string_view best;
      for (const auto& [key, mask] : votes) {
        const int n = cv::countNonZero(mask);
        if (n > best_count) {
          best_count = n;
          best = key;
        }
      }
      if (best_count > 0) color = std::string(best);
    }
  }
  if (!color || *color != TIER_ORANGE) return color;
  if (detail::_valid_attr_pair(cur, cap)) return std::string(*cur >= *cap - 0.015 ? TIER_ORANGE_MAX : TIER_ORANGE);

  const cv::Mat bar = _crop(win_bgr, _cal_x(0.5), row_y + 0.007 * sy, _cal_x(0.86), row_y + 0.025 * sy);
  if (bar.empty() || bar.total() * bar.channels() < 12) return std::string(TIER_ORANGE);
  cv::Mat bhsv;
  cv::cvtColor(bar, bhsv, cv::COLOR_BGR2HSV);
  cv::Mat gold_mask;
  cv::inRange(bhsv, cv::Scalar(12, 50, 165), cv::Scalar(32, 255, 255), gold_mask);
  const double gold = share(gold_mask);
  const cv::Mat right_v = _crop(bhsv, 0.75, 0.0, 0.96, 1.0);
  double bright_r = 0.0;
  if (!right_v.empty()) {
    cv::Mat planes[3];
    cv::split(right_v, planes);
    bright_r = share(planes[2] >= 180);
  }
  return std::string(gold >= 0.12 && bright_r >= 0.5 ? TIER_ORANGE_MAX : TIER_ORANGE);
}

namespace detail {

SlotFit _slot_scanned_rows(const std::vector<ScannedRow>& scanned, const std::vector<double>& base_ys) {
  SlotFit fit;
  const std::vector<double> base =
      static_cast<int>(base_ys.size()) == PET_ROWS ? base_ys : as_vector(row_ys_calibrated());
  fit.row_ys = base;
  if (scanned.empty()) return fit;
  std::vector<ScannedRow> items = scanned;
  std::stable_sort(items.begin(), items.end(),
                   [](const ScannedRow& a, const ScannedRow& b) { return a.row_y < b.row_y; });
  if (static_cast<int>(items.size()) > PET_ROWS) items.resize(PET_ROWS);
  const int k = static_cast<int>(items.size());
  if (k == PET_ROWS) {
    for (int i = 0; i < k; ++i) {
      fit.places[static_cast<std::size_t>(i)] = items[static_cast<std::size_t>(i)];
      fit.row_ys[static_cast<std::size_t>(i)] = items[static_cast<std::size_t>(i)].row_y;
    }
    return fit;
  }
  if (k == 1) {
    const double y = items[0].row_y;
    std::size_t slot = 0;
    for (std::size_t j = 1; j < base.size(); ++j)
      if (std::fabs(base[j] - y) < std::fabs(base[slot] - y)) slot = j;
    const double shift = y - base[slot];
    if (std::fabs(shift) > 0.035) return fit;
    fit.places[slot] = items[0];
    for (std::size_t j = 0; j < base.size(); ++j) fit.row_ys[j] = base[j] + shift;
    return fit;
  }

  const double sy = CALIB().sy;
  const double step_min = 0.045 * sy, step_max = 0.085 * sy;
  std::vector<double> ys;
  for (const ScannedRow& r : items) ys.push_back(r.row_y);

  std::optional<std::vector<int>> best_comb;
  std::vector<double> best_fit;
  double best_score = 0.0;
  // Choices of k slots out of six, in lexicographic order.
  std::vector<int> comb(static_cast<std::size_t>(k));
  for (int i = 0; i < k; ++i) comb[static_cast<std::size_t>(i)] = i;
  while (true) {
    bool ok = true;
    for (int i = 0; i + 1 < k && ok; ++i) {
      const double per = (ys[i + 1] - ys[i]) / (comb[i + 1] - comb[i]);
      ok = per >= step_min && per <= step_max;
    }
    if (ok) {
      double xm = 0, ym = 0;
      for (int i = 0; i < k; ++i) {
        xm += comb[i];
        ym += ys[i];
      }
      xm /= k;
      ym /= k;
      double num = 0, den = 0;
      for (int i = 0; i < k; ++i) {
        num += (comb[i] - xm) * (ys[i] - ym);
        den += (comb[i] - xm) * (comb[i] - xm);
      }
      const double step = num / den;
      if (step >= step_min && step <= step_max) {
        const double y0 = ym - step * xm;
        double max_resid = 0;
        for (int i = 0; i < k; ++i) max_resid = std::max(max_resid, std::fabs(ys[i] - (y0 + step * comb[i])));
        if (max_resid <= 0.015) {
          std::vector<double> fit_ys(PET_ROWS);
          double anchor = 0;
          for (int j = 0; j < PET_ROWS; ++j) {
            fit_ys[j] = y0 + step * j;
            anchor += std::fabs(fit_ys[j] - base[j]);
          }
          const double score = max_resid + 0.15 * (anchor / PET_ROWS);
          if (!best_comb || score < best_score) {
            best_comb = comb;
            best_fit = fit_ys;
            best_score = score;
          }
        }
      }
    }
    int i = k - 1;
    while (i >= 0 && comb[i] == PET_ROWS - k + i) --i;
    if (i < 0) break;
    ++comb[i];
    for (int j = i + 1; j < k; ++j) comb[j] = comb[j - 1] + 1;
  }
  if (!best_comb) return fit;
  fit.row_ys = best_fit;
  for (int i = 0; i < k; ++i) {
    const auto slot = static_cast<std::size_t>((*best_comb)[static_cast<std::size_t>(i)]);
    fit.places[slot] = items[static_cast<std::size_t>(i)];
    fit.row_ys[slot] = items[static_cast<std::size_t>(i)].row_y;
  }
  return fit;
}

std::pair<Attrs, std::vector<double>> _read_all_attrs_impl(const cv::Mat& win_bgr,
                                                           const std::optional<std::vector<double>>& row_ys,
                                                           bool fast) {
  Attrs out;
  auto build = [&](double y, std::optional<AttrPair> pair) {
    AttrRecord rec;
    if (pair) {
      rec.cur = pair->cur;
      rec.cap = pair->cap;
    }
    rec.tier = classify_row_tier(win_bgr, y, rec.cur, rec.cap);
    rec.progress = calc_tier_progress(rec.cur, rec.cap, rec.tier);
    out.push_back(rec);
  };
  auto per_row = [&](const std::vector<double>& ys) {
    for (double y : ys) build(y, read_row_value(win_bgr, y));
    reconcile_attrs_tiers(out);
    return std::pair{out, ys};
  };

  if (fast && row_ys && static_cast<int>(row_ys->size()) == PET_ROWS) {
    for (double y : *row_ys) build(y, read_row_value(win_bgr, y, true));
    reconcile_attrs_tiers(out);
    return {out, *row_ys};
  }
  if (row_ys) return per_row(*row_ys);

  const std::vector<ScannedRow> scanned = scan_rows(win_bgr);
  if (static_cast<int>(scanned.size()) == PET_ROWS) {
    std::vector<double> ys;
    for (const ScannedRow& s : scanned) {
      ys.push_back(s.row_y);
      build(s.row_y, AttrPair{s.cur, s.cap});
    }
    reconcile_attrs_tiers(out);
    return {out, ys};
  }
  const std::vector<double> base = reference_rows(win_bgr);
  if (!scanned.empty()) {
    const SlotFit fit = _slot_scanned_rows(scanned, base);
    for (std::size_t i = 0; i < fit.row_ys.size(); ++i) {
      if (const auto& s = fit.places[i])
        build(s->row_y, AttrPair{s->cur, s->cap});
      else
        build(fit.row_ys[i], read_row_value(win_bgr, fit.row_ys[i]));
    }
    reconcile_attrs_tiers(out);
    return {out, fit.row_ys};
  }
  return per_row(base);
}

}  // namespace detail

Attrs scan_attrs(const cv::Mat& win_bgr) {
  Attrs out;
  for (const ScannedRow& r : scan_rows(win_bgr)) {
    AttrRecord rec;
    rec.cur = r.cur;
    rec.cap = r.cap;
    rec.row_y = r.row_y;
    rec.tier = classify_row_tier(win_bgr, r.row_y, r.cur, r.cap);
    rec.progress = calc_tier_progress(rec.cur, rec.cap, rec.tier);
    out.push_back(rec);
  }
  reconcile_attrs_tiers(out);
  return out;
}

Attrs read_all_attrs(const cv::Mat& win_bgr, const std::optional<std::vector<double>>& row_ys, bool fast) {
  return detail::_read_all_attrs_impl(win_bgr, row_ys, fast).first;
}

std::pair<Attrs, std::vector<double>> read_all_attrs_and_ys(const cv::Mat& win_bgr) {
  return detail::_read_all_attrs_impl(win_bgr, std::nullopt, false);
}

std::optional<std::vector<double>> scan_row_ys(const cv::Mat& win_bgr) {
  const Attrs got = scan_attrs(win_bgr);
  if (static_cast<int>(got.size()) != PET_ROWS) return std::nullopt;
  std::vector<double> ys;
  for (const AttrRecord& a : got) ys.push_back(*a.row_y);
  return ys;
}

std::optional<long long> read_stone_count(const cv::Mat& win_bgr, std::optional<FracRegion> region) {
  const FracRegion r = region.value_or(STONE_LOW_REGION);
  const cv::Mat patch = _crop(win_bgr, _cal_x(r.x1), detail::_cal_y(r.y1), _cal_x(r.x2), detail::_cal_y(r.y2));
  if (patch.empty()) return std::nullopt;
  return detail::_stone_box_owned(ocr_text(patch));
}

StoneCounts read_stones(const cv::Mat& win_bgr) {
  std::vector<std::pair<double, long long>> hits;
  for (const RegionLine& l : detail::_scan_region(win_bgr, SCAN_STONE))
    if (auto owned = detail::_stone_line_owned(l.text)) hits.emplace_back(l.fx, *owned);
  if (hits.size() >= 2) {
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return {hits.front().second, hits.back().second};
  }
  if (hits.size() == 1) {
    const double mid = (_cal_x(STONE_LOW_REGION.x2) + _cal_x(STONE_HIGH_REGION.x1)) / 2.0;
    if (hits[0].first <= mid) return {hits[0].second, read_stone_count(win_bgr, STONE_HIGH_REGION)};
    return {read_stone_count(win_bgr, STONE_LOW_REGION), hits[0].second};
  }
  StoneCounts c;
  c.low = read_stone_count(win_bgr, STONE_LOW_REGION);
  c.high = read_stone_count(win_bgr, STONE_HIGH_REGION);
  return c;
}

RowsRead read_rows(const cv::Mat& win_bgr, const std::vector<int>& picks,
                   const std::optional<std::vector<double>>& row_ys) {
  auto picked = [&](int j) { return std::find(picks.begin(), picks.end(), j) != picks.end(); };

  if (row_ys && static_cast<int>(row_ys->size()) == PET_ROWS && !picks.empty()) {
    RowsRead fast;
    fast.row_ys = *row_ys;
    bool ok = true;
    for (int i : picks) {
      if (i < 0 || i >= static_cast<int>(row_ys->size())) {
        ok = false;
        break;
      }
      auto [d, s] = detail::_read_row_delta_fast(win_bgr, (*row_ys)[static_cast<std::size_t>(i)]);
      if (!d) {
        ok = false;
        break;
      }
      fast.deltas.push_back(d);
      fast.signs.push_back(s);
    }
    if (ok) {
      double sum = 0.0;
      for (const auto& d : fast.deltas) sum += *d;
      const bool need_others =
          (picks.size() == 1 && fast.signs[0] == 0) || (picks.size() >= 2 && std::fabs(sum) < 1e-9);
      if (!need_others) return fast;
      for (int j = 0; j < static_cast<int>(row_ys->size()) && ok; ++j) {
        if (picked(j)) continue;
        auto [d, s] = detail::_read_row_delta_fast(win_bgr, (*row_ys)[static_cast<std::size_t>(j)]);
        (void)s;
        if (!d)
          ok = false;
        else
          fast.others.push_back(d);
      }
      if (ok) return fast;
    }
  }

  RowsRead out;
  std::vector<std::optional<ScannedRow>> slots(PET_ROWS);
  const std::vector<ScannedRow> scanned = scan_rows(win_bgr);
  if (static_cast<int>(scanned.size()) == PET_ROWS) {
    for (std::size_t i = 0; i < scanned.size(); ++i) {
      slots[i] = scanned[i];
      out.row_ys.push_back(scanned[i].row_y);
    }
  } else if (!scanned.empty()) {
    std::vector<double> reference;
    if (row_ys && static_cast<int>(row_ys->size()) == PET_ROWS)
      reference = *row_ys;
    else
      reference = reference_rows(win_bgr);
    detail::SlotFit fit = detail::_slot_scanned_rows(scanned, reference);
    slots.assign(fit.places.begin(), fit.places.end());
    out.row_ys = fit.row_ys;
  } else if (row_ys) {
    out.row_ys = *row_ys;
  } else if (auto s = scan_row_ys(win_bgr); s && !s->empty()) {
    out.row_ys = *s;
  } else {
    out.row_ys = reference_rows(win_bgr);
  }

  auto one = [&](int i) -> std::pair<std::optional<double>, int> {
    if (i < 0 || i >= static_cast<int>(out.row_ys.size())) return {std::nullopt, 0};
    const double y = out.row_ys[static_cast<std::size_t>(i)];
    int sign = row_sign(win_bgr, y);
    const std::optional<ScannedRow>& slot =
        i < static_cast<int>(slots.size()) ? slots[static_cast<std::size_t>(i)] : std::nullopt;
    const std::optional<double> mag = slot ? slot->delta_mag : std::nullopt;
    if (sign == 0) {
      if (!mag || *mag == 0) return {0.0, 0};
      sign = slot->delta_sign != 0 ? slot->delta_sign : -1;
    }
    if (!mag) return {read_row_delta(win_bgr, y), sign};
    return {sign * *mag, sign};
  };
  for (int i : picks) {
    auto [d, s] = one(i);
    out.deltas.push_back(d);
    out.signs.push_back(s);
  }
  for (int j = 0; j < static_cast<int>(out.row_ys.size()); ++j)
    if (!picked(j)) out.others.push_back(one(j).first);
  return out;
}

RowsRead read_selected(const cv::Mat& win_bgr, const std::vector<int>& picks,
                       const std::optional<std::vector<double>>& row_ys) {
  RowsRead r = read_rows(win_bgr, picks, row_ys);
  r.others.clear();
  return r;
}

std::optional<FastInspect> read_fast_inspect(const cv::Mat& win_bgr) {
  std::vector<ScannedRow> scanned = scan_rows(win_bgr);
  if (static_cast<int>(scanned.size()) < PET_ROWS) return std::nullopt;
  std::stable_sort(scanned.begin(), scanned.end(),
                   [](const ScannedRow& a, const ScannedRow& b) { return a.row_y < b.row_y; });
  scanned.resize(PET_ROWS);
  FastInspect out;
  const double h = ROW_HALF_H * CALIB().sy;
  for (const ScannedRow& s : scanned) {
    PreviewRow row;
    row.y = s.row_y;
    const FracRegion box{std::max(0.0, DELTA_X.first), s.row_y - h, std::min(1.0, DELTA_X.second), s.row_y + h};
    const cv::Mat patch = _crop(win_bgr, box.x1, box.y1, box.x2, box.y2);
    if (!patch.empty()) {
      const detail::MaskCounts m = detail::_hsv_counts(patch);
      row.green = m.green;
      row.red = m.red;
    }
    row.sign = detail::_sign_in_box(win_bgr, box);
    if (s.delta_mag && row.sign != 0) row.value = row.sign * *s.delta_mag;
    row.cur = s.cur;
    row.cap = s.cap;
    out.rows.push_back(row);
  }
  out.stones = read_stones(win_bgr);
  out.stone = out.stones.low;
  return out;
}

Preview inspect(const cv::Mat& win_bgr, bool with_ocr) {
  Preview p;
  if (with_ocr) {
    if (auto fast = read_fast_inspect(win_bgr)) {
      p.rows = fast->rows;
      p.stones = fast->stones;
      p.stone = fast->stone;
      for (const PreviewRow& r : p.rows) p.row_ys.push_back(r.y);
      auto detected = detect_row_ys(win_bgr);
      p.detected = detected && !detected->empty();
      p.buttons = buttons_calibrated();
      return p;
    }
  }
  auto detected = detect_row_ys(win_bgr);
  p.detected = detected && !detected->empty();
  p.row_ys = p.detected ? *detected : as_vector(row_ys_calibrated());
  const double x1 = _cal_x(std::min(DELTA_X.first, ARROW_X.first));
  const double x2 = _cal_x(std::max(DELTA_X.second, ARROW_X.second));
  const double pad = ROW_HALF_H * 1.15 * CALIB().sy;
  for (double y : p.row_ys) {
    PreviewRow row;
    row.y = y;
    const cv::Mat patch = _crop(win_bgr, x1, y - pad, x2, y + pad);
    if (!patch.empty()) {
      const detail::MaskCounts m = detail::_hsv_counts(patch);
      row.green = m.green;
      row.red = m.red;
    }
    row.sign = std::max(row.green, row.red) < 4 ? 0 : (row.green >= row.red ? 1 : -1);
    if (with_ocr) {
      row.value = read_row_delta(win_bgr, y);
      if (auto pair = read_row_value(win_bgr, y)) {
        row.cur = pair->cur;
        row.cap = pair->cap;
      }
    }
    p.rows.push_back(row);
  }
  if (with_ocr) p.stones = read_stones(win_bgr);
  p.stone = p.stones.low;
  p.buttons = buttons_calibrated();
  return p;
}

std::vector<SampleBox> sample_boxes() {
  const double sy = CALIB().sy;
  const double pad = ROW_HALF_H * 1.15 * sy, half = ROW_HALF_H * sy;
  const double cx1 = _cal_x(std::min(DELTA_X.first, ARROW_X.first));
  const double cx2 = _cal_x(std::max(DELTA_X.second, ARROW_X.second));
  std::vector<SampleBox> out;
  int n = 1;
  for (double y : row_ys_calibrated()) {
    const std::string row = "行" + std::to_string(n++);
    out.push_back({row + "取色", cx1, y - pad, cx2, y + pad, "color"});
    out.push_back({row + "数字", _cal_x(DELTA_X.first), y - half, _cal_x(DELTA_X.second), y + half, "ocr"});
    out.push_back({row + "属性值", _cal_x(VALUE_X.first), y - half, _cal_x(VALUE_X.second), y + half, "value"});
  }
  auto stone = [](const char* label, FracRegion r) {
    return SampleBox{label, _cal_x(r.x1), detail::_cal_y(r.y1), _cal_x(r.x2), detail::_cal_y(r.y2), "stone"};
  };
  out.push_back(stone("低级石", STONE_LOW_REGION));
  out.push_back(stone("高级石", STONE_HIGH_REGION));
  return out;
}

}  // namespace familiar_reforge
