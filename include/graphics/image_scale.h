#pragma once
// Image scaling: IMAGE::scale (declared with IMAGE) resamples in place with a
// 16.16 fixed-point nearest-neighbour pass, or with C2PassScale, a separable
// two-pass filter scaler: every row to the new width into a temporary block,
// then every column of that block to the new height.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/types.h"
#include "graphics/colour.h"

// 1 for the whole run: callers pass its negation as IMAGE::scale's smooth flag,
// so scaling is nearest-neighbour unless a caller asks for smoothing.
extern INT_U8 fast_image_scaling;

// The triangle filter: width 1, value 1 - |d| inside it.
class CBilinearFilter
{
public:
    static constexpr double width() { return 1.0; }
    static double value(double d)
    {
        d = std::fabs(d);
        return d < 1.0 ? 1.0 - d : 0.0;
    }
};

// Per target pixel: the source range [left, right] and one weight per source
// index of the range (weight[i - left]), window_size entries in all.
struct SCALE_CONTRIBUTION
{
    INT_S32 left;
    INT_S32 right;
    double* weights;   // owned by the LINE_WEIGHTS that holds the record
};

struct SCALE_LINE_WEIGHTS
{
    INT_S32 window_size;
    INT_S32 line_length;
    SCALE_CONTRIBUTION* contributions;   // owned; line_length records
};

template <class FILTER>
class C2PassScale
{
public:
    // progress gets a percentage (0-100); a false answer cancels the scaling.
    typedef bool (*PROGRESS_CALLBACK)(INT_U8 percent);

    explicit C2PassScale(PROGRESS_CALLBACK callback = nullptr) : progress(callback), cancelled(false) {}
    virtual ~C2PassScale() = default;
    C2PassScale(const C2PassScale&) = delete;
    C2PassScale& operator=(const C2PassScale&) = delete;

    // Fills the destination block (IMAGE pixel words, strides in pixels) from the
    // source block and returns it; null when cancelled or when the temporary
    // block cannot be had. Sizes of 0 leave the destination untouched.
    ARGB_COLOUR* scale(const ARGB_COLOUR* source, INT_U32 source_width, INT_U32 source_stride,
                       INT_U32 source_height, ARGB_COLOUR* destination, INT_U32 destination_width,
                       INT_U32 destination_stride, INT_U32 destination_height);

    PROGRESS_CALLBACK progress;   // may be null
    bool cancelled;

    // Weights of one pass; false when memory ran out (nothing left allocated).
    bool compute_line_weights(SCALE_LINE_WEIGHTS* weights, INT_U32 line_length, INT_U32 source_length,
                              double scale);
    bool allocate_line_weights(SCALE_LINE_WEIGHTS* weights, INT_U32 line_length, INT_U32 window_size);
    static void free_line_weights(SCALE_LINE_WEIGHTS* weights);

    static void resample_row(const ARGB_COLOUR* source, ARGB_COLOUR* target, const SCALE_LINE_WEIGHTS* weights);
    static void resample_column(const ARGB_COLOUR* source, INT_U32 source_step, ARGB_COLOUR* target,
                                INT_U32 target_step, const SCALE_LINE_WEIGHTS* weights);

    bool horizontal_pass(const ARGB_COLOUR* source, INT_U32 source_width, INT_U32 source_stride,
                         INT_U32 height, ARGB_COLOUR* target, INT_U32 target_width, INT_U32 target_stride);
    bool vertical_pass(const ARGB_COLOUR* source, INT_U32 width, INT_U32 source_height, INT_U32 stride,
                       ARGB_COLOUR* target, INT_U32 target_height);

private:
    // Sums the weighted channels of the range with the 8-bit accumulators
    // truncated after every step; step is the distance between source pixels.
    static ARGB_COLOUR filter_pixel(const ARGB_COLOUR* source, INT_U32 step, const SCALE_CONTRIBUTION* c);
};

template <class FILTER>
bool C2PassScale<FILTER>::allocate_line_weights(SCALE_LINE_WEIGHTS* weights, INT_U32 line_length,
                                                INT_U32 window_size)
{
    weights->window_size = (INT_S32)window_size;
    weights->line_length = (INT_S32)line_length;
    weights->contributions = nullptr;
    // One block for the records and one for all their weights.
    SCALE_CONTRIBUTION* records =
        static_cast<SCALE_CONTRIBUTION*>(std::calloc(line_length, sizeof(SCALE_CONTRIBUTION)));
    double* all = static_cast<double*>(std::calloc((size_t)line_length * window_size, sizeof(double)));
    if (records == nullptr || all == nullptr)
    {
        std::free(records);
        std::free(all);
        return false;
    }
    for (INT_U32 u = 0; u < line_length; u++)
        records[u].weights = all + (size_t)u * window_size;
    weights->contributions = records;
    return true;
}

template <class FILTER>
void C2PassScale<FILTER>::free_line_weights(SCALE_LINE_WEIGHTS* weights)
{
    if (weights->contributions != nullptr)
    {
        if (weights->line_length > 0)
            std::free(weights->contributions[0].weights);
        std::free(weights->contributions);
    }
    weights->contributions = nullptr;
}

template <class FILTER>
bool C2PassScale<FILTER>::compute_line_weights(SCALE_LINE_WEIGHTS* weights, INT_U32 line_length,
                                               INT_U32 source_length, double scale)
{
    double filter_width = FILTER::width();
    double filter_scale = 1.0;
    if (scale < 1.0)
    {
        filter_width = FILTER::width() / scale;
        filter_scale = scale;
    }
    // One wider than the classic 2 * ceil(w) + 1 so that a range that starts
    // below the centre by w and ends above it by ceil(w) always fits.
    const INT_U32 window = 2 * (INT_U32)std::ceil(filter_width) + 2;
    if (!allocate_line_weights(weights, line_length, window))
        return false;

    const INT_S32 last = (INT_S32)source_length - 1;
    for (INT_U32 u = 0; u < line_length; u++)
    {
        const double centre = (double)u / scale;
        INT_S32 left = (INT_S32)std::floor(centre - filter_width);
        INT_S32 right = (INT_S32)std::ceil(centre + filter_width);
        if (left < 0)
            left = 0;
        if (right > last)
            right = last;
        SCALE_CONTRIBUTION* c = &weights->contributions[u];
        c->left = left;
        c->right = right;
        double sum = 0.0;
        for (INT_S32 i = left; i <= right; i++)
        {
            const double w = filter_scale * FILTER::value((centre - (double)i) * filter_scale);
            c->weights[i - left] = w;
            sum += w;
        }
        if (sum > 0.0)
            for (INT_S32 i = left; i <= right; i++)
                c->weights[i - left] /= sum;
    }
    return true;
}

// Two channels in doubles; the pixel's four channels travel as red-green and
// blue-alpha pairs so each step is a couple of SSE2 operations.
typedef double SCALE_PAIR __attribute__((vector_size(16)));
typedef INT_S32 SCALE_PAIR_INT __attribute__((vector_size(8)));

struct SCALE_ACCUMULATOR
{
    SCALE_PAIR_INT red_green;
    SCALE_PAIR_INT blue_alpha;
};

// accumulator = truncation of (accumulator + weight * channel), kept to 8 bits,
// for all four channels: exactly the scalar double arithmetic, channel by channel.
inline void scale_accumulate(SCALE_ACCUMULATOR* a, double weight, ARGB_COLOUR pixel)
{
    const SCALE_PAIR_INT rg = {(INT_S32)(pixel & 0xFF), (INT_S32)((pixel >> 8) & 0xFF)};
    const SCALE_PAIR_INT ba = {(INT_S32)((pixel >> 16) & 0xFF), (INT_S32)(pixel >> 24)};
    const SCALE_PAIR w = {weight, weight};
    const SCALE_PAIR sum_rg = __builtin_convertvector(a->red_green, SCALE_PAIR) + w * __builtin_convertvector(rg, SCALE_PAIR);
    const SCALE_PAIR sum_ba = __builtin_convertvector(a->blue_alpha, SCALE_PAIR) + w * __builtin_convertvector(ba, SCALE_PAIR);
    a->red_green = __builtin_convertvector(sum_rg, SCALE_PAIR_INT) & 0xFF;
    a->blue_alpha = __builtin_convertvector(sum_ba, SCALE_PAIR_INT) & 0xFF;
}

inline ARGB_COLOUR scale_result(const SCALE_ACCUMULATOR& a)
{
    return (ARGB_COLOUR)a.red_green[0] | (ARGB_COLOUR)a.red_green[1] << 8 | (ARGB_COLOUR)a.blue_alpha[0] << 16 |
           (ARGB_COLOUR)a.blue_alpha[1] << 24;
}

template <class FILTER>
ARGB_COLOUR C2PassScale<FILTER>::filter_pixel(const ARGB_COLOUR* source, INT_U32 step,
                                              const SCALE_CONTRIBUTION* c)
{
    if (c->left > c->right)
        return 0;
    SCALE_ACCUMULATOR a = {{0, 0}, {0, 0}};
    const ARGB_COLOUR* p = source + (size_t)c->left * step;
    for (INT_S32 i = 0; i <= c->right - c->left; i++, p += step)
        // A zero weight adds exactly nothing: skipping it changes no result.
        if (c->weights[i] != 0.0)
            scale_accumulate(&a, c->weights[i], *p);
    return scale_result(a);
}

template <class FILTER>
void C2PassScale<FILTER>::resample_row(const ARGB_COLOUR* source, ARGB_COLOUR* target,
                                       const SCALE_LINE_WEIGHTS* weights)
{
    for (INT_S32 u = 0; u < weights->line_length; u++)
        target[u] = filter_pixel(source, 1, &weights->contributions[u]);
}

template <class FILTER>
void C2PassScale<FILTER>::resample_column(const ARGB_COLOUR* source, INT_U32 source_step, ARGB_COLOUR* target,
                                          INT_U32 target_step, const SCALE_LINE_WEIGHTS* weights)
{
    for (INT_S32 u = 0; u < weights->line_length; u++)
        target[(size_t)u * target_step] = filter_pixel(source, source_step, &weights->contributions[u]);
}

template <class FILTER>
bool C2PassScale<FILTER>::horizontal_pass(const ARGB_COLOUR* source, INT_U32 source_width,
                                          INT_U32 source_stride, INT_U32 height, ARGB_COLOUR* target,
                                          INT_U32 target_width, INT_U32 target_stride)
{
    SCALE_LINE_WEIGHTS weights;
    if (!compute_line_weights(&weights, target_width, source_width, (double)target_width / (double)source_width))
        return false;
    for (INT_U32 y = 0; y < height; y++)
    {
        if (progress != nullptr && !progress((INT_U8)(y * 50 / height)))
        {
            cancelled = true;
            break;
        }
        resample_row(source + (size_t)y * source_stride, target + (size_t)y * target_stride, &weights);
    }
    free_line_weights(&weights);
    return true;
}

template <class FILTER>
bool C2PassScale<FILTER>::vertical_pass(const ARGB_COLOUR* source, INT_U32 width, INT_U32 source_height,
                                        INT_U32 stride, ARGB_COLOUR* target, INT_U32 target_height)
{
    SCALE_LINE_WEIGHTS weights;
    if (!compute_line_weights(&weights, target_height, source_height,
                              (double)target_height / (double)source_height))
        return false;
    if (progress == nullptr)
    {
        // Without a callback to report columns to, the columns are filtered a
        // row at a time: every target pixel still sees its weights in the same
        // order, so the result is the same, but memory is walked along rows.
        SCALE_ACCUMULATOR* row =
            static_cast<SCALE_ACCUMULATOR*>(std::malloc((size_t)width * sizeof(SCALE_ACCUMULATOR)));
        if (row == nullptr)
        {
            free_line_weights(&weights);
            return false;
        }
        for (INT_U32 u = 0; u < target_height; u++)
        {
            const SCALE_CONTRIBUTION* c = &weights.contributions[u];
            ARGB_COLOUR* out = target + (size_t)u * stride;
            if (c->left > c->right)
            {
                std::memset(out, 0, (size_t)width * sizeof(ARGB_COLOUR));
                continue;
            }
            std::memset(static_cast<void*>(row), 0, (size_t)width * sizeof(SCALE_ACCUMULATOR));
            for (INT_S32 i = c->left; i <= c->right; i++)
            {
                const double w = c->weights[i - c->left];
                if (w == 0.0)
                    continue;
                const ARGB_COLOUR* in = source + (size_t)i * stride;
                for (INT_U32 x = 0; x < width; x++)
                    scale_accumulate(&row[x], w, in[x]);
            }
            for (INT_U32 x = 0; x < width; x++)
                out[x] = scale_result(row[x]);
        }
        std::free(row);
        free_line_weights(&weights);
        return true;
    }
    for (INT_U32 x = 0; x < width; x++)
    {
        if (!progress((INT_U8)(50 + x * 50 / width)))
        {
            cancelled = true;
            break;
        }
        resample_column(source + x, stride, target + x, stride, &weights);
    }
    free_line_weights(&weights);
    return true;
}

template <class FILTER>
ARGB_COLOUR* C2PassScale<FILTER>::scale(const ARGB_COLOUR* source, INT_U32 source_width, INT_U32 source_stride,
                                        INT_U32 source_height, ARGB_COLOUR* destination,
                                        INT_U32 destination_width, INT_U32 destination_stride,
                                        INT_U32 destination_height)
{
    cancelled = false;
    if (source_width == 0 || source_height == 0 || destination_width == 0 || destination_height == 0)
        return destination;
    ARGB_COLOUR* temporary =
        static_cast<ARGB_COLOUR*>(std::calloc((size_t)destination_stride * source_height, sizeof(ARGB_COLOUR)));
    if (temporary == nullptr)
        return nullptr;
    bool done = horizontal_pass(source, source_width, source_stride, source_height, temporary, destination_width,
                                destination_stride);
    if (done && !cancelled)
        done = vertical_pass(temporary, destination_width, source_height, destination_stride, destination,
                             destination_height);
    std::free(temporary);
    return done && !cancelled ? destination : nullptr;
}
