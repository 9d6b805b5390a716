#include "lanczos.h"

#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <numbers>
#include <optional>
#include <thread>

namespace kestrix {

namespace {

constexpr double LOBES = 3.0;
constexpr std::size_t CHANNELS = 4;
// Below this many input pixels times sizes a second thread costs more than it saves.
constexpr qint64 PARALLEL_WORK = qint64(1) << 20;
constexpr unsigned MAX_PARTS = 8;
// Fixed-point weights stay within 16-bit lanes, and their sums over 8-bit pixels within 32 bits
// with room to spare.
constexpr long long LARGEST_WEIGHT = 32000;
constexpr long long LARGEST_SUM = 1LL << 30;
constexpr int FINEST_SHIFT = 24;
// The taps one pass over the rows holds (unless a single output pixel has more), and the input
// pixels it reads at once: a few megabytes, whatever the picture's shape.
constexpr std::size_t SLICE_TAPS = std::size_t(1) << 21;
constexpr int ROW_CHUNK = 1 << 16;
// A picture this many times taller than wide is cheaper to resample on its side.
constexpr int TALL = 4;
// The widest picture streamed: each size's taps for all columns take about 12 bytes a pixel of it.
constexpr int STREAM_WIDTH = 1 << 16;

// L(x) = sinc(x) sinc(x / 3) at x = start + k * step for k = 0, 1, ... With t = pi x / 3 it is
// sin(3t) sin(t) / (3 t^2); sin t and cos t advance by rotation, restarted now and then so that
// rounding cannot build up, which spares two sines a tap on long runs.
class LanczosRun final {
public:
    LanczosRun(double start, double step) : _start(start), _step(step) {
        const double angle = std::numbers::pi / LOBES * step;
        _sin_step = std::sin(angle);
        _cos_step = std::cos(angle);
    }

    double next() {
        const double x = _start + _step * static_cast<double>(_k);
        if (_k % RESTART == 0) {
            _sin = std::sin(std::numbers::pi / LOBES * x);
            _cos = std::cos(std::numbers::pi / LOBES * x);
        }
        ++_k;
        const double t = std::numbers::pi / LOBES * x;
        double value = 0.0;
        if (std::abs(x) < 1e-9) {
            value = 1.0;
        } else if (std::abs(x) < LOBES) {
            value = (3.0 - 4.0 * _sin * _sin) * _sin * _sin / (3.0 * t * t);
        }
        const double sin_next = _sin * _cos_step + _cos * _sin_step;
        _cos = _cos * _cos_step - _sin * _sin_step;
        _sin = sin_next;
        return value;
    }

private:
    static constexpr long long RESTART = 256;
    double _start;
    double _step;
    double _sin_step;
    double _cos_step;
    double _sin = 0.0;
    double _cos = 1.0;
    long long _k = 0;
};

std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

// The input pixels first to last that the kernel of output pixel i reaches along one axis, and
// where the kernel stands at the first of them and moves from one to the next.
struct Reach final {
    int first;
    int last;
    double start;
    double step;
};

Reach reach(int in_size, int out_size, int i) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double stretch = std::max(scale, 1.0);
    const double support = LOBES * stretch;
    const double centre = (i + 0.5) * scale;
    // Input pixel j is in reach while |j + 0.5 - centre| < support.
    const int first = std::max(0, static_cast<int>(std::floor(centre - support - 0.5)) + 1);
    const int last = std::min(in_size - 1, static_cast<int>(std::ceil(centre + support - 0.5)) - 1);
    return {first, last, (first + 0.5 - centre) / stretch, 1.0 / stretch};
}

LanczosTaps lanczos_column(int in_size, int out_size, int i) {
    const Reach span = reach(in_size, out_size, i);
    LanczosTaps taps;
    taps.first = span.first;
    taps.weights.reserve(at(span.last - span.first + 1));
    double sum = 0.0;
    LanczosRun run(span.start, span.step);
    for (int j = span.first; j <= span.last; ++j) {
        taps.weights.push_back(run.next());
        sum += taps.weights.back();
    }
    for (double& weight : taps.weights) {
        weight /= sum;
    }
    return taps;
}

// The picture mirrored about its diagonal.
QImage transposed(const QImage& image) {
    if (image.isNull()) {
        return image;
    }
    QImage turned(image.size().transposed(), image.format());
    if (turned.isNull()) {
        throw std::bad_alloc();
    }
    for (int y = 0; y < turned.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(turned.scanLine(y));
        for (int x = 0; x < turned.width(); ++x) {
            line[x] = reinterpret_cast<const QRgb*>(image.constScanLine(x))[y];
        }
    }
    return turned;
}

// The value of one channel as a byte; a colour may not exceed its alpha in premultiplied data.
int to_byte(float value, int ceiling) {
    return static_cast<int>(std::clamp(std::lround(value), 0L, static_cast<long>(ceiling)));
}

// The row taps of a slice's output pixels held in one place, which RowTaps views a piece of: each
// pixel's taps widened with zero weights to start at an even input pixel and to fill whole
// groups, as the kernels read them. Each output pixel has its own scale, so the result does not
// depend on how the row is shared out.
struct RowTapTable final {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::size_t> offset;
    std::vector<std::int16_t> weights;
    std::vector<float> scale;
};

// Rounds the running sum rather than each weight, so that the weights add up to exactly one and
// no rounding error builds up along a long run of taps. Returns the sum of their magnitudes.
long long round_cumulatively(const Reach& span, double sum, int shift, std::int16_t* out) {
    long long magnitudes = 0;
    double running = 0.0;
    long long before = 0;
    LanczosRun run(span.start, span.step);
    for (int j = span.first; j <= span.last; ++j) {
        running += run.next() / sum;
        const long long after =
            j == span.last ? (1LL << shift) : std::llround(std::ldexp(running, shift));
        const long long weight = after - before;
        if (std::abs(weight) > LARGEST_WEIGHT) {
            return LARGEST_SUM + 1;
        }
        *out++ = static_cast<std::int16_t>(weight);
        magnitudes += std::abs(weight);
        before = after;
    }
    return magnitudes;
}

// The sum of the kernel over its reach, to normalise it by; the kernel is worked out again rather
// than held in doubles, since one output pixel of a long reduction may reach millions of pixels.
double kernel_sum(const Reach& span) {
    double sum = 0.0;
    LanczosRun run(span.start, span.step);
    for (int j = span.first; j <= span.last; ++j) {
        sum += run.next();
    }
    return sum;
}

void add_row_taps(int in_size, int out_size, int i, RowTapTable& row_taps) {
    const Reach span = reach(in_size, out_size, i);
    const double sum = kernel_sum(span);
    double largest = 0.0;
    double magnitudes = 0.0;
    LanczosRun run(span.start, span.step);
    for (int j = span.first; j <= span.last; ++j) {
        const double weight = run.next() / sum;
        largest = std::max(largest, std::abs(weight));
        magnitudes += std::abs(weight);
    }
    int shift = FINEST_SHIFT;
    while (shift > 0 && (std::ldexp(largest, shift) > LARGEST_WEIGHT ||
                         std::ldexp(255.0 * magnitudes, shift) > LARGEST_SUM)) {
        --shift;
    }
    // Starting on a whole group lets a run of taps be cut into pieces at any group boundary.
    const int lead = span.first % TAP_GROUP;
    const int used = lead + span.last - span.first + 1;
    const int count = (used + TAP_GROUP - 1) / TAP_GROUP * TAP_GROUP;
    row_taps.first.push_back(span.first - lead);
    row_taps.count.push_back(count);
    row_taps.offset.push_back(row_taps.weights.size());
    row_taps.weights.resize(row_taps.weights.size() + at(count), 0);
    std::int16_t* weights = row_taps.weights.data() + row_taps.offset.back() + lead;
    // The estimate above leaves out the rounding, which may still tip a long run over.
    while (255 * round_cumulatively(span, sum, shift, weights) > LARGEST_SUM && shift > 0) {
        --shift;
    }
    row_taps.scale.push_back(std::ldexp(1.0f, -shift));
}

// Everything about one output size that does not depend on how the work is shared out.
struct SizePlan final {
    QSize in;
    QSize out;
    // How many output rows at most gather input rows at the same time.
    int open_rows = 1;
    uchar* bits = nullptr;
    qsizetype stride = 0;
};

int most_open_rows(int in_size, int out_size) {
    int most = 1;
    int j = 0;
    for (int i = 0; i < out_size; ++i) {
        const int last = reach(in_size, out_size, i).last;
        j = std::max(j, i);
        while (j + 1 < out_size && reach(in_size, out_size, j + 1).first <= last) {
            ++j;
        }
        most = std::max(most, j - i + 1);
    }
    return most;
}

// The vertical kernel of an output row being gathered, worked out one input row at a time.
struct OpenRow final {
    LanczosRun run{0.0, 1.0};
    double sum = 1.0;
};

// The output columns [begin, end) of one size, with their taps, for one pass over the rows.
struct SliceTarget final {
    const SizePlan* plan = nullptr;
    int begin = 0;
    int end = 0;
    RowTapTable row_taps;
    std::vector<float> across;    // the current input row filtered across, four floats a column
    std::vector<float> open;      // the output rows being gathered, a ring of plan->open_rows
    std::vector<OpenRow> kernels; // their vertical kernels, the same ring
    int next_row = 0;             // the first output row not yet written
};

// The taps of the columns of one target that reach one chunk of input, cut to that chunk.
struct ChunkTaps final {
    int column = 0; // the first of them, from the target's begin
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::size_t> offset;
};

ChunkTaps cut_to_chunk(const RowTapTable& row_taps, int chunk_begin, int chunk_end) {
    ChunkTaps cut;
    const auto outputs = static_cast<int>(row_taps.first.size());
    while (cut.column < outputs &&
           row_taps.first[at(cut.column)] + row_taps.count[at(cut.column)] <= chunk_begin) {
        ++cut.column;
    }
    for (int c = cut.column; c < outputs && row_taps.first[at(c)] < chunk_end; ++c) {
        const int from = std::max(row_taps.first[at(c)], chunk_begin);
        const int to = std::min(row_taps.first[at(c)] + row_taps.count[at(c)], chunk_end);
        cut.first.push_back(from - chunk_begin);
        cut.count.push_back(to - from);
        cut.offset.push_back(row_taps.offset[at(c)] + at(from - row_taps.first[at(c)]));
    }
    return cut;
}

void write_row(const SliceTarget& target, std::size_t row, const float* values) {
    auto* line = reinterpret_cast<QRgb*>(target.plan->bits + target.plan->stride * qsizetype(row));
    for (int x = target.begin; x < target.end; ++x) {
        const float* pixel = values + at(x - target.begin) * CHANNELS;
        const int alpha = to_byte(pixel[3], 255);
        line[x] = qRgba(to_byte(pixel[2], alpha), to_byte(pixel[1], alpha),
                        to_byte(pixel[0], alpha), alpha);
    }
}

// Adds one input row, filtered across, to every output row whose taps reach it, and writes out
// those that it completes. Each output row's kernel is made when the row opens and dropped when
// it is written, so a tall reduction holds no taps of the picture's height.
void gather(SliceTarget& target, int y) {
    const SizePlan& plan = *target.plan;
    const std::size_t values = target.across.size();
    for (int i = target.next_row; i < plan.out.height(); ++i) {
        const Reach span = reach(plan.in.height(), plan.out.height(), i);
        if (span.first > y) {
            break;
        }
        const std::size_t slot = at(i % plan.open_rows);
        OpenRow& kernel = target.kernels[slot];
        if (y == span.first) {
            kernel.run = LanczosRun(span.start, span.step);
            kernel.sum = kernel_sum(span);
        }
        const auto weight = static_cast<float>(kernel.run.next() / kernel.sum);
        float* sum = target.open.data() + slot * values;
        const float* across = target.across.data();
        if (y == span.first) {
            for (std::size_t v = 0; v < values; ++v) {
                sum[v] = weight * across[v];
            }
        } else {
            for (std::size_t v = 0; v < values; ++v) {
                sum[v] += weight * across[v];
            }
        }
        if (y == span.last) {
            write_row(target, at(i), sum);
            target.next_row = i + 1;
        }
    }
}

// One pass over the rows for the targets of a slice: each row is read a chunk at a time, only
// where some column reaches, so that neither the row nor its taps need be held whole.
class SlicePass final {
public:
    SlicePass(std::vector<SliceTarget>& targets, const LanczosKernels& kernels)
        : _targets(targets), _kernels(kernels) {
        int span_begin = std::numeric_limits<int>::max();
        int span_end = 0;
        for (SliceTarget& target : targets) {
            const RowTapTable& row_taps = target.row_taps;
            span_begin = std::min(span_begin, row_taps.first.front());
            for (std::size_t c = 0; c < row_taps.first.size(); ++c) {
                span_end = std::max(span_end, row_taps.first[c] + row_taps.count[c]);
            }
            const std::size_t values = row_taps.first.size() * CHANNELS;
            target.across.resize(values);
            target.open.resize(values * at(target.plan->open_rows));
            target.kernels.resize(at(target.plan->open_rows));
        }
        // Chunks on a fixed grid of the picture, so that the sums do not depend on the slicing.
        for (int begin = span_begin; begin < span_end;) {
            const int end = std::min(span_end, (begin / ROW_CHUNK + 1) * ROW_CHUNK);
            Chunk chunk{begin, end, {}};
            bool reached = false;
            for (const SliceTarget& target : targets) {
                chunk.taps.push_back(cut_to_chunk(target.row_taps, begin, end));
                reached = reached || !chunk.taps.back().first.empty();
            }
            if (reached) {
                _chunks.push_back(std::move(chunk));
            }
            begin = end;
        }
        _pixels.resize(at(std::min(span_end - span_begin, ROW_CHUNK)));
        _pairs.resize(_pixels.size() / 2 * PAIR_VALUES);
    }

    // Row y of a picture width pixels wide, read from rows.
    void add_row(int y, int width, const PremultipliedRows& rows) {
        for (SliceTarget& target : _targets) {
            std::fill(target.across.begin(), target.across.end(), 0.0f);
        }
        for (const Chunk& chunk : _chunks) {
            const int length = chunk.end - chunk.begin;
            const int read_end = std::min(chunk.end, width);
            rows(y, chunk.begin, read_end, _pixels.data());
            // Pixels past the picture's edge stay zero; only zero weights reach them.
            std::fill(_pixels.begin() + std::max(0, read_end - chunk.begin),
                      _pixels.begin() + length, 0u);
            _kernels.spread_pairs(_pixels.data(), length, _pairs.data());
            for (std::size_t t = 0; t < _targets.size(); ++t) {
                const ChunkTaps& cut = chunk.taps[t];
                const RowTapTable& row_taps = _targets[t].row_taps;
                const RowTaps taps{cut.first.data(),
                                   cut.count.data(),
                                   cut.offset.data(),
                                   row_taps.weights.data(),
                                   row_taps.scale.data() + cut.column,
                                   static_cast<int>(cut.first.size())};
                _kernels.filter_row(_pairs.data(), taps,
                                    _targets[t].across.data() + at(cut.column) * CHANNELS);
            }
        }
        for (SliceTarget& target : _targets) {
            gather(target, y);
        }
    }

private:
    struct Chunk final {
        int begin;
        int end;
        std::vector<ChunkTaps> taps; // one for each target
    };

    std::vector<SliceTarget>& _targets;
    const LanczosKernels& _kernels;
    std::vector<Chunk> _chunks;
    std::vector<QRgb> _pixels;
    std::vector<std::int16_t> _pairs;
};

void resample_slice(QSize picture, const PremultipliedRows& rows, std::vector<SliceTarget>& targets,
                    const LanczosKernels& kernels) {
    SlicePass pass(targets, kernels);
    for (int y = 0; y < picture.height(); ++y) {
        pass.add_row(y, picture.width(), rows);
    }
}

// Output columns [begin, end) of every size, a slice of columns at a time, each slice's taps
// made when it starts and dropped when it ends.
void resample_part(QSize picture, const PremultipliedRows& rows,
                   const std::vector<SliceTarget>& part, const LanczosKernels& kernels) {
    std::vector<SliceTarget> slice;
    std::size_t taps = 0;
    for (const SliceTarget& whole : part) {
        for (int c = whole.begin; c < whole.end; ++c) {
            if (slice.empty() || slice.back().plan != whole.plan) {
                SliceTarget& target = slice.emplace_back();
                target.plan = whole.plan;
                target.begin = c;
                target.end = c;
            }
            SliceTarget& target = slice.back();
            add_row_taps(target.plan->in.width(), target.plan->out.width(), c, target.row_taps);
            ++target.end;
            taps += at(target.row_taps.count.back());
            if (taps >= SLICE_TAPS) {
                resample_slice(picture, rows, slice, kernels);
                slice.clear();
                taps = 0;
            }
        }
    }
    if (!slice.empty()) {
        resample_slice(picture, rows, slice, kernels);
    }
}

// The images of every size, and the plans that fill them; none for an empty picture or size.
std::vector<SizePlan> make_plans(QSize picture, const std::vector<QSize>& sizes,
                                 std::vector<QImage>& images) {
    std::vector<SizePlan> plans;
    if (picture.isEmpty()) {
        return plans;
    }
    plans.reserve(sizes.size());
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        if (sizes[s].isEmpty()) {
            continue;
        }
        images[s] = QImage(sizes[s], QImage::Format_ARGB32_Premultiplied);
        if (images[s].isNull()) {
            throw std::bad_alloc();
        }
        SizePlan& plan = plans.emplace_back();
        plan.in = picture;
        plan.out = sizes[s];
        plan.open_rows = most_open_rows(picture.height(), sizes[s].height());
        plan.bits = images[s].bits();
        plan.stride = images[s].bytesPerLine();
    }
    return plans;
}

// Every column of every size, with its taps: one slice for the whole picture.
std::vector<SliceTarget> whole_slice(const std::vector<SizePlan>& plans) {
    std::vector<SliceTarget> targets;
    for (const SizePlan& plan : plans) {
        SliceTarget& target = targets.emplace_back();
        target.plan = &plan;
        target.end = plan.out.width();
        for (int c = 0; c < target.end; ++c) {
            add_row_taps(plan.in.width(), plan.out.width(), c, target.row_taps);
        }
    }
    return targets;
}

} // namespace

std::vector<LanczosTaps> lanczos_taps(int in_size, int out_size) {
    std::vector<LanczosTaps> all;
    all.reserve(at(out_size));
    for (int i = 0; i < out_size; ++i) {
        all.push_back(lanczos_column(in_size, out_size, i));
    }
    return all;
}

void read_premultiplied(const QImage& image, int y, int x0, int x1, QRgb* out) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + x0;
    const int count = x1 - x0;
    switch (image.format()) {
    case QImage::Format_RGB32:
        // The unused byte of RGB32 is meant to be 0xff, but decoders do not all promise it.
        for (int x = 0; x < count; ++x) {
            out[x] = line[x] | 0xff000000u;
        }
        break;
    case QImage::Format_ARGB32:
        for (int x = 0; x < count; ++x) {
            out[x] = qPremultiply(line[x]);
        }
        break;
    default:
        std::memcpy(out, line, at(count) * sizeof(QRgb));
        break;
    }
}

std::vector<QImage> resample_lanczos(QSize picture, const PremultipliedRows& rows,
                                     const std::vector<QSize>& sizes,
                                     const LanczosKernels& kernels) {
    std::vector<QImage> images(sizes.size());
    const std::vector<SizePlan> plans = make_plans(picture, sizes, images);
    if (plans.empty()) {
        return images;
    }

    // Each part takes a slice of every size's columns; no output pixel is shared, so the result
    // is the same however many parts there are.
    const qint64 work = qint64(picture.width()) * picture.height() * qint64(plans.size());
    const unsigned parts =
        work < PARALLEL_WORK ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, MAX_PARTS);
    std::vector<std::vector<SliceTarget>> shares(parts);
    for (unsigned p = 0; p < parts; ++p) {
        for (const SizePlan& plan : plans) {
            const auto width = static_cast<unsigned>(plan.out.width());
            SliceTarget target;
            target.plan = &plan;
            target.begin = static_cast<int>(width * p / parts);
            target.end = static_cast<int>(width * (p + 1) / parts);
            if (target.begin < target.end) {
                shares[p].push_back(std::move(target));
            }
        }
    }
    std::vector<std::future<void>> helpers;
    for (unsigned p = 1; p < parts; ++p) {
        if (!shares[p].empty()) {
            helpers.push_back(std::async(std::launch::async, resample_part, picture,
                                         std::cref(rows), std::move(shares[p]),
                                         std::cref(kernels)));
        }
    }
    resample_part(picture, rows, shares[0], kernels);
    for (std::future<void>& helper : helpers) {
        helper.get();
    }
    return images;
}

std::vector<QImage> resample_lanczos(const QImage& source, const std::vector<QSize>& sizes,
                                     const LanczosKernels& kernels) {
    if (source.isNull()) {
        return std::vector<QImage>(sizes.size());
    }
    const QImage input = is_32_bit_format(source.format())
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (input.isNull()) {
        throw std::bad_alloc();
    }
    if (input.height() <= qint64(TALL) * input.width()) {
        return resample_lanczos(
            input.size(),
            [&input](int y, int x0, int x1, QRgb* out) {
                read_premultiplied(input, y, x0, x1, out);
            },
            sizes, kernels);
    }
    // Rows are filtered across first, and every input row costs a sweep over the output rows it
    // reaches: a tall picture is resampled lying on its side, so that there are few of them.
    std::vector<QSize> turned_sizes;
    for (const QSize size : sizes) {
        turned_sizes.push_back(size.transposed());
    }
    std::vector<QImage> images = resample_lanczos(
        input.size().transposed(),
        [&input](int y, int x0, int x1, QRgb* out) {
            for (int x = x0; x < x1; ++x) {
                read_premultiplied(input, x, y, y + 1, out + (x - x0));
            }
        },
        turned_sizes, kernels);
    for (QImage& image : images) {
        image = transposed(image);
    }
    return images;
}

QImage resample_lanczos(const QImage& source, QSize size, const LanczosKernels& kernels) {
    return resample_lanczos(source, std::vector<QSize>{size}, kernels).front();
}

struct LanczosStream::State final {
    std::vector<QImage> images;
    std::vector<SizePlan> plans;
    std::vector<SliceTarget> targets;
    std::optional<SlicePass> pass;
    int width = 0;
    int next_row = 0;
};

bool LanczosStream::takes(QSize picture) {
    return !picture.isEmpty() && picture.width() <= STREAM_WIDTH &&
           picture.height() <= qint64(TALL) * picture.width();
}

LanczosStream::LanczosStream(QSize picture, const std::vector<QSize>& sizes,
                             const LanczosKernels& kernels)
    : _state(std::make_unique<State>()) {
    _state->images.resize(sizes.size());
    _state->plans = make_plans(picture, sizes, _state->images);
    _state->targets = whole_slice(_state->plans);
    _state->width = picture.width();
    if (!_state->targets.empty()) {
        _state->pass.emplace(_state->targets, kernels);
    }
}

LanczosStream::~LanczosStream() = default;

void LanczosStream::add_row(const QRgb* row) {
    if (_state->pass) {
        _state->pass->add_row(_state->next_row, _state->width,
                              [row](int /*y*/, int x0, int x1, QRgb* out) {
                                  std::memcpy(out, row + x0, at(x1 - x0) * sizeof(QRgb));
                              });
    }
    ++_state->next_row;
}

std::vector<QImage> LanczosStream::images() {
    return std::move(_state->images);
}

} // namespace kestrix
