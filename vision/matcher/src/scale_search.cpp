#include "scale_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <opencv2/imgproc.hpp>

namespace matcher::detail {
namespace {

// Below this side the shrunk template holds too little to place the icon, and
// skipping scales can step over a thin template's peak.
constexpr int MIN_COARSE_SIDE = 10;
// The coarse pass shrinks by the smallest side over this, at most MAX_SHRINK.
constexpr int COARSE_SIDE = 10;
constexpr int MAX_SHRINK = 4;
// The coarse pass tries every second size, every third from this many on;
// the fine pass covers FINE_SPAN sizes either side of a peak, so every size
// lies within reach of a coarse one.
constexpr size_t MANY_SIZES = 12;
constexpr size_t FINE_SPAN = 2;
// Places kept from the coarse pass: a decoy that outscores the icon when
// shrunk must not hide it.
constexpr size_t PEAKS_PER_SCALE = 2;
constexpr size_t PEAKS_KEPT = 2;
// Sizes whose coarse peak at one place scores this close to the best there.
constexpr double NEAR_PEAK = 0.15;
// A template whose grey spread is this small, or this much below its colour
// spread, is told apart by hue alone; grey correlation cannot find it.
constexpr double MIN_GREY_SPREAD = 4.0;
constexpr double MIN_GREY_SHARE = 0.4;
// A window whose spread is below a tenth of a level per pixel is flat: no match.
constexpr double FLAT_VARIANCE = 0.01;
// Transforms kept per plan; past it the cache starts again.
constexpr size_t MAX_SPECTRA = 256;
constexpr float SUPPRESSED = -2.0F;

cv::Mat resized(const cv::Mat& img, cv::Size size) {
  if (img.size() == size) return img;
  cv::Mat out;
  const bool shrink = size.width < img.cols || size.height < img.rows;
  cv::resize(img, out, size, 0, 0, shrink ? cv::INTER_AREA : cv::INTER_LINEAR);
  return out;
}

bool grey_carries_shape(const cv::Mat& bgr, const cv::Mat& grey) {
  cv::Scalar mean, colour_sd, grey_sd;
  cv::meanStdDev(bgr, mean, colour_sd);
  cv::meanStdDev(grey, mean, grey_sd);
  const double colour =
      std::sqrt((colour_sd[0] * colour_sd[0] + colour_sd[1] * colour_sd[1] + colour_sd[2] * colour_sd[2]) / 3.0);
  return grey_sd[0] >= MIN_GREY_SPREAD && grey_sd[0] >= MIN_GREY_SHARE * colour;
}

bool fits(cv::Size templ, cv::Size img) { return templ.width <= img.width && templ.height <= img.height; }

struct Best {
  double score;
  cv::Point at;
};

// Best value and place of cv::matchTemplate; none when the correlation gives
// no number (a flat template).
std::optional<Best> best_of(const cv::Mat& img, const cv::Mat& templ) {
  cv::Mat res;
  cv::matchTemplate(img, templ, res, cv::TM_CCOEFF_NORMED);
  // A flat template or patch divides by zero; such places are no match.
  cv::patchNaNs(res, 0.0);
  double v = 0.0;
  cv::Point at;
  cv::minMaxLoc(res, nullptr, &v, nullptr, &at);
  if (!std::isfinite(v)) return std::nullopt;
  return Best{v, at};
}

// TM_CCOEFF_NORMED of a colour template at the few places of a patch hardly
// larger than it, summed over the channels as cv::matchTemplate does.
std::optional<Best> colour_best(const cv::Mat& patch, const PreparedScale& s) {
  if (!fits(s.size, patch.size()) || !(s.colour_norm > 0.0)) return std::nullopt;
  cv::Mat f;
  patch.convertTo(f, CV_32FC3);
  const double n = static_cast<double>(s.size.area());
  std::optional<Best> best;
  for (int y = 0; y + s.size.height <= f.rows; ++y) {
    for (int x = 0; x + s.size.width <= f.cols; ++x) {
      const cv::Mat w = f(cv::Rect(cv::Point(x, y), s.size));
      cv::Scalar mean, sd;
      cv::meanStdDev(w, mean, sd);
      const double var = n * (sd[0] * sd[0] + sd[1] * sd[1] + sd[2] * sd[2]);
      // The template's channels sum to zero, so the window's means drop out.
      const double v = var > n * FLAT_VARIANCE ? w.dot(s.colour_offset) / (std::sqrt(var) * s.colour_norm) : 0.0;
      if (!best || v > best->score) best = Best{std::clamp(v, -1.0, 1.0), cv::Point(x, y)};
    }
  }
  return best;
}

// TM_CCOEFF_NORMED for one grey picture and several templates.
// cv::matchTemplate transforms blocks of at least 256 pixels a side whatever
// the sizes, which costs more than the whole coarse pass may; here the picture
// is transformed once at the smallest fitting size, each template once per
// plan and size.
class GreyCorrelator {
 public:
  explicit GreyCorrelator(const cv::Mat& grey) : size_(grey.size()) {
    cv::Mat f;
    grey.convertTo(f, CV_32F);
    // Without its mean the transform keeps more precision; the templates
    // have zero mean, so the correlation does not change.
    f -= cv::mean(f)[0];
    dft_ = cv::Size(cv::getOptimalDFTSize(grey.cols), cv::getOptimalDFTSize(grey.rows));
    cv::Mat padded = cv::Mat::zeros(dft_, CV_32F);
    f.copyTo(padded(cv::Rect(cv::Point(0, 0), size_)));
    cv::dft(padded, spectrum_, 0, size_.height);
    cv::integral(f, sum_, sqsum_, CV_64F, CV_64F);
  }

  cv::Size picture() const { return size_; }

  // The template's transform at this picture's size, from the plan's cache.
  std::shared_ptr<const TemplateSpectrum> transform(const SearchPlan& plan, size_t scale, bool coarse) const {
    const SearchPlan::SpectrumKey key{scale, coarse, dft_.width, dft_.height};
    {
      std::lock_guard<std::mutex> lock(plan.spectra_mutex);
      auto it = plan.spectra.find(key);
      if (it != plan.spectra.end()) return it->second;
    }
    const cv::Mat& templ = coarse ? plan.scales[scale].coarse : plan.scales[scale].grey;
    auto out = std::make_shared<TemplateSpectrum>();
    cv::Mat t;
    templ.convertTo(t, CV_32F);
    t -= cv::mean(t)[0];
    out->norm = cv::norm(t, cv::NORM_L2);
    cv::Mat padded = cv::Mat::zeros(dft_, CV_32F);
    t.copyTo(padded(cv::Rect(0, 0, t.cols, t.rows)));
    cv::dft(padded, out->spectrum, 0, t.rows);
    std::lock_guard<std::mutex> lock(plan.spectra_mutex);
    if (plan.spectra.size() >= MAX_SPECTRA) plan.spectra.clear();
    return plan.spectra.emplace(key, std::move(out)).first->second;
  }

  // The score of every place of a template of `size`, laid out as
  // cv::matchTemplate does; empty when it does not fit or is flat.
  cv::Mat scores(const TemplateSpectrum& t, cv::Size size) const {
    if (!fits(size, size_) || !(t.norm > 1e-3)) return {};
    const int rw = size_.width - size.width + 1, rh = size_.height - size.height + 1;
    cv::Mat product, corr;
    cv::mulSpectrums(spectrum_, t.spectrum, product, 0, true);
    cv::dft(product, corr, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, rh);
    const double n = static_cast<double>(size.area());
    cv::Mat out(rh, rw, CV_32F);
    for (int y = 0; y < rh; ++y) {
      const float* c = corr.ptr<float>(y);
      const double* s0 = sum_.ptr<double>(y);
      const double* s1 = sum_.ptr<double>(y + size.height);
      const double* q0 = sqsum_.ptr<double>(y);
      const double* q1 = sqsum_.ptr<double>(y + size.height);
      float* o = out.ptr<float>(y);
      for (int x = 0; x < rw; ++x) {
        const int x1 = x + size.width;
        const double s = s1[x1] - s1[x] - s0[x1] + s0[x];
        const double var = q1[x1] - q1[x] - q0[x1] + q0[x] - s * s / n;
        o[x] = var > n * FLAT_VARIANCE ? static_cast<float>(std::clamp(c[x] / (std::sqrt(var) * t.norm), -1.0, 1.0))
                                       : 0.0F;
      }
    }
    return out;
  }

 private:
  cv::Size size_;
  cv::Size dft_;
  cv::Mat spectrum_;
  cv::Mat sum_;
  cv::Mat sqsum_;
};

struct Peak {
  double score;
  cv::Point2d centre;  // full-resolution area pixels
  size_t pos;          // index into plan.ascending
  size_t lo, hi;       // sizes that peaked at this place nearly as well
};

std::vector<Peak> coarse_peaks(const SearchPlan& plan, const cv::Mat& grey) {
  std::vector<Peak> peaks;
  const int d = plan.shrink;
  cv::Mat small = grey;
  if (d > 1) {
    if (grey.cols < d || grey.rows < d) return peaks;
    cv::resize(grey, small, cv::Size(grey.cols / d, grey.rows / d), 0, 0, cv::INTER_AREA);
  }
  const double kx = static_cast<double>(grey.cols) / small.cols;
  const double ky = static_cast<double>(grey.rows) / small.rows;
  const GreyCorrelator correlator(small);
  for (size_t pos = 0; pos < plan.ascending.size(); pos += plan.stride) {
    const size_t index = plan.ascending[pos];
    const PreparedScale& s = plan.scales[index];
    if (!fits(s.size, grey.size()) || !fits(s.coarse.size(), small.size())) continue;
    cv::Mat res = correlator.scores(*correlator.transform(plan, index, true), s.coarse.size());
    if (res.empty()) continue;
    for (size_t k = 0; k < PEAKS_PER_SCALE; ++k) {
      double v = 0.0;
      cv::Point at;
      cv::minMaxLoc(res, nullptr, &v, nullptr, &at);
      if (!std::isfinite(v) || v <= SUPPRESSED) break;
      peaks.push_back({v, {(at.x + s.coarse.cols / 2.0) * kx, (at.y + s.coarse.rows / 2.0) * ky}, pos, pos, pos});
      // The next peak of this scale must lie outside this one's template.
      const cv::Rect around(at.x - s.coarse.cols / 2, at.y - s.coarse.rows / 2, s.coarse.cols, s.coarse.rows);
      res(around & cv::Rect(0, 0, res.cols, res.rows)).setTo(SUPPRESSED);
    }
  }
  std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.score > b.score; });
  std::vector<Peak> kept;
  for (const Peak& p : peaks) {
    const cv::Size size = plan.scales[plan.ascending[p.pos]].size;
    const double apart = std::min(size.width, size.height) / 2.0;
    auto same = std::find_if(kept.begin(), kept.end(), [&](const Peak& k) {
      return std::hypot(k.centre.x - p.centre.x, k.centre.y - p.centre.y) <= apart;
    });
    if (same == kept.end()) {
      if (kept.size() < PEAKS_KEPT) kept.push_back(p);
      continue;
    }
    // Shrunk grey can rank the sizes of one icon a little wrong: the fine
    // pass looks at every size that came close here.
    if (p.score >= same->score - NEAR_PEAK) {
      same->lo = std::min(same->lo, p.pos);
      same->hi = std::max(same->hi, p.pos);
    }
  }
  return kept;
}

// Near a coarse peak: the grey optimum of each neighbouring size, and the
// best colour score at one of them give or take a pixel. Grey alone can
// prefer a neighbouring size, or a place a pixel off, that colour does not.
std::optional<AreaHit> settle(const SearchPlan& plan, const cv::Mat& area, const cv::Mat& grey, const Peak& peak) {
  const int margin = 2 * plan.shrink + 2;
  const size_t first = peak.lo >= FINE_SPAN ? peak.lo - FINE_SPAN : 0;
  const size_t last = std::min(plan.ascending.size() - 1, peak.hi + FINE_SPAN);
  // One window for all of them: the largest plus the margin on every side.
  cv::Size largest;
  for (size_t pos = first; pos <= last; ++pos) {
    const cv::Size s = plan.scales[plan.ascending[pos]].size;
    largest = cv::Size(std::max(largest.width, s.width), std::max(largest.height, s.height));
  }
  const cv::Rect window = cv::Rect(static_cast<int>(std::lround(peak.centre.x - largest.width / 2.0)) - margin,
                                   static_cast<int>(std::lround(peak.centre.y - largest.height / 2.0)) - margin,
                                   largest.width + 2 * margin, largest.height + 2 * margin) &
                          cv::Rect(0, 0, grey.cols, grey.rows);
  if (window.empty()) return std::nullopt;
  const GreyCorrelator correlator(grey(window));
  std::optional<AreaHit> best;
  const cv::Rect bounds(0, 0, area.cols, area.rows);
  for (size_t pos = first; pos <= last; ++pos) {
    const size_t index = plan.ascending[pos];
    const PreparedScale& s = plan.scales[index];
    if (!fits(s.size, window.size())) continue;
    const cv::Mat res = correlator.scores(*correlator.transform(plan, index, false), s.size);
    if (res.empty()) continue;
    cv::Point at;
    cv::minMaxLoc(res, nullptr, nullptr, nullptr, &at);
    at += window.tl();
    const cv::Rect spot = cv::Rect(at.x - 1, at.y - 1, s.size.width + 2, s.size.height + 2) & bounds;
    const auto colour = colour_best(area(spot), s);
    if (!colour || (best && !(colour->score > best->score))) continue;
    best = AreaHit{colour->score, cv::Rect(spot.tl() + colour->at, s.size), s.factor};
  }
  return best;
}

}  // namespace

std::shared_ptr<const SearchPlan> build_plan(const cv::Mat& base, const std::vector<TemplateScale>& scales) {
  auto plan = std::make_shared<SearchPlan>();
  if (base.empty()) return plan;
  for (const TemplateScale& t : scales) {
    if (t.size.width < MIN_SIDE || t.size.height < MIN_SIDE) continue;
    // Factors that round to one size are one correlation; the first named is reported.
    const bool seen =
        std::any_of(plan->scales.begin(), plan->scales.end(), [&](const PreparedScale& s) { return s.size == t.size; });
    if (seen) continue;
    PreparedScale s;
    s.factor = t.factor;
    s.size = t.size;
    s.colour = resized(base, t.size);
    cv::cvtColor(s.colour, s.grey, cv::COLOR_BGR2GRAY);
    s.colour.convertTo(s.colour_offset, CV_32FC3);
    s.colour_offset -= cv::mean(s.colour_offset);
    s.colour_norm = cv::norm(s.colour_offset, cv::NORM_L2);
    plan->scales.push_back(std::move(s));
  }
  if (plan->scales.empty()) return plan;
  plan->ascending.resize(plan->scales.size());
  std::iota(plan->ascending.begin(), plan->ascending.end(), size_t{0});
  std::stable_sort(plan->ascending.begin(), plan->ascending.end(),
                   [&](size_t a, size_t b) { return plan->scales[a].size.area() < plan->scales[b].size.area(); });
  plan->stride = plan->scales.size() >= MANY_SIZES ? 3 : 2;
  int min_side = std::numeric_limits<int>::max();
  for (const PreparedScale& s : plan->scales) min_side = std::min({min_side, s.size.width, s.size.height});
  plan->shrink = std::clamp(min_side / COARSE_SIDE, 1, MAX_SHRINK);
  cv::Mat base_grey;
  cv::cvtColor(base, base_grey, cv::COLOR_BGR2GRAY);
  plan->coarse_to_fine = min_side >= MIN_COARSE_SIDE && grey_carries_shape(base, base_grey);
  for (PreparedScale& s : plan->scales) {
    if (plan->shrink == 1) {
      s.coarse = s.grey;
    } else {
      const double d = plan->shrink;
      const cv::Size small(std::max(1, static_cast<int>(std::lround(s.size.width / d))),
                           std::max(1, static_cast<int>(std::lround(s.size.height / d))));
      cv::resize(s.grey, s.coarse, small, 0, 0, cv::INTER_AREA);
    }
  }
  return plan;
}

std::optional<AreaHit> exhaustive_search(const SearchPlan& plan, const cv::Mat& area) {
  std::optional<AreaHit> best;
  for (const PreparedScale& s : plan.scales) {
    if (!fits(s.size, area.size())) continue;
    const auto hit = best_of(area, s.colour);
    if (!hit) continue;
    // Strictly better only: on equal scores the earlier factor stays.
    if (!best || hit->score > best->score) best = AreaHit{hit->score, cv::Rect(hit->at, s.size), s.factor};
  }
  return best;
}

std::optional<AreaHit> coarse_to_fine_search(const SearchPlan& plan, const cv::Mat& area) {
  if (!plan.coarse_to_fine) return exhaustive_search(plan, area);
  cv::Mat grey;
  cv::cvtColor(area, grey, cv::COLOR_BGR2GRAY);
  std::optional<AreaHit> best;
  for (const Peak& p : coarse_peaks(plan, grey)) {
    const auto hit = settle(plan, area, grey, p);
    if (hit && (!best || hit->score > best->score)) best = hit;
  }
  // No size fitted the shrunk region (a region hardly larger than the template).
  if (!best) return exhaustive_search(plan, area);
  return best;
}

}  // namespace matcher::detail
