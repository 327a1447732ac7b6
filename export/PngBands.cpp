#include "export/PngBands.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <thread>

namespace vitrine::detail {

namespace {

// About this many filtered bytes a band: enough that the per-band costs
// (a fresh deflate state, a flush, the 32 KiB it is primed with) stay
// near 3 %, small enough that the bands of a screen share out evenly.
constexpr std::size_t kBandBytes = 1024 * 1024;
constexpr std::size_t kWindowBytes = 32 * 1024;
constexpr int kMostThreads = 16;

int ProcessorsWeMayUse() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

// A filtered byte taken as signed, its size: the smaller of v and 256 - v.
inline int Magnitude(std::uint8_t filtered) { return std::min(filtered, static_cast<std::uint8_t>(-filtered)); }

inline std::uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int nearer = pb <= pc ? b : c;
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : nearer);
}

// One row of samples from the bitmap's blue, green, red, alpha bytes.
void Samples(const std::uint32_t* pixels, int width, bool alpha, std::uint8_t* out) {
  if (alpha) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[x];
      out[0] = static_cast<std::uint8_t>(p >> 16);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p);
      out[3] = static_cast<std::uint8_t>(p >> 24);
      out += 4;
    }
  } else {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[x];
      out[0] = static_cast<std::uint8_t>(p >> 16);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p);
      out += 3;
    }
  }
}

// The five filters of one byte: `x` the byte, `a` the byte a pixel to the
// left, `b` the byte above, `c` the byte above and to the left (0 past the
// picture's edges).
inline std::uint8_t Filtered(int type, int x, int a, int b, int c) {
  switch (type) {
    case 1:
      return static_cast<std::uint8_t>(x - a);
    case 2:
      return static_cast<std::uint8_t>(x - b);
    case 3:
      return static_cast<std::uint8_t>(x - ((a + b) >> 1));
    case 4:
      return static_cast<std::uint8_t>(x - Paeth(a, b, c));
    default:
      return static_cast<std::uint8_t>(x);
  }
}

// How far filter `type` takes one row from zero: the sum of its bytes'
// magnitudes. The first pixel's bytes have nothing to their left; the
// loop over the rest has no branch, so that it runs on vector registers.
template <int type>
long FilteredSum(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp) {
  long sum = 0;
  const std::size_t lead = std::min(bpp, n);
  for (std::size_t i = 0; i < lead; ++i) sum += Magnitude(Filtered(type, row[i], 0, prior[i], 0));
  // Summed in 32 bits a stretch at a time (at most 128 a byte), twice as
  // many to a vector register as in 64.
  constexpr std::size_t kStretch = std::size_t{1} << 16;
  for (std::size_t from = lead; from < n; from += kStretch) {
    const std::size_t to = std::min(n, from + kStretch);
    std::uint32_t part = 0;
    for (std::size_t i = from; i < to; ++i) {
      part += static_cast<std::uint32_t>(Magnitude(Filtered(type, row[i], row[i - bpp], prior[i], prior[i - bpp])));
    }
    sum += part;
  }
  return sum;
}

template <int type>
void WriteFiltered(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp,
                   std::uint8_t* out) {
  const std::size_t lead = std::min(bpp, n);
  for (std::size_t i = 0; i < lead; ++i) out[i] = Filtered(type, row[i], 0, prior[i], 0);
  for (std::size_t i = lead; i < n; ++i) out[i] = Filtered(type, row[i], row[i - bpp], prior[i], prior[i - bpp]);
}

// Filters one row of `n` sample bytes against the row above (`prior`,
// zeros above the first row) into `out`: the filter type whose bytes sum
// smallest in magnitude, then n bytes. Each filter is summed without being
// stored; only the chosen one is written.
void FilterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp, std::uint8_t* out) {
  const long sums[5] = {FilteredSum<0>(row, prior, n, bpp), FilteredSum<1>(row, prior, n, bpp),
                        FilteredSum<2>(row, prior, n, bpp), FilteredSum<3>(row, prior, n, bpp),
                        FilteredSum<4>(row, prior, n, bpp)};
  // The first of the smallest, as when the filters are tried in order.
  const int type = static_cast<int>(std::min_element(sums, sums + 5) - sums);
  out[0] = static_cast<std::uint8_t>(type);
  switch (type) {
    case 1:
      WriteFiltered<1>(row, prior, n, bpp, out + 1);
      break;
    case 2:
      WriteFiltered<2>(row, prior, n, bpp, out + 1);
      break;
    case 3:
      WriteFiltered<3>(row, prior, n, bpp, out + 1);
      break;
    case 4:
      WriteFiltered<4>(row, prior, n, bpp, out + 1);
      break;
    default:
      WriteFiltered<0>(row, prior, n, bpp, out + 1);
      break;
  }
}

struct Job {
  const Bitmap32* picture;
  bool alpha;
  int level;
  int rowsPerBand;
  int bandCount;
};

enum class BandFailure { None, OutOfMemory, Codec };

struct BandOutcome {
  BandFailure failure = BandFailure::None;
  std::string reason;
};

// Filters rows [first, last) into `out`, which holds (last - first) rows
// of 1 + n bytes.
void FilterRows(const Job& job, int first, int last, std::uint8_t* out) {
  const int width = job.picture->Width();
  const std::size_t bpp = job.alpha ? 4 : 3;
  const std::size_t n = static_cast<std::size_t>(width) * bpp;
  std::vector<std::uint8_t> prior(n, 0);
  std::vector<std::uint8_t> row(n);
  if (first > 0) Samples(job.picture->ScanLine(first - 1), width, job.alpha, prior.data());
  for (int y = first; y < last; ++y) {
    Samples(job.picture->ScanLine(y), width, job.alpha, row.data());
    FilterRow(row.data(), prior.data(), n, bpp, out);
    out += n + 1;
    std::swap(row, prior);
  }
}

// What a thread keeps from band to band: fresh memory costs more than the
// work done in it (the system clears every page it hands out).
struct BandScratch {
  std::vector<std::uint8_t> filtered;
  // Room for the worst case that deflate may need, left uncleared: only the
  // bytes it writes are ever touched.
  std::unique_ptr<std::uint8_t[]> deflated;
  std::size_t deflatedCapacity = 0;
};

BandOutcome DeflateBand(const Job& job, int band, DeflatedBand& result, BandScratch& scratch) {
  const int height = job.picture->Height();
  const std::size_t rowBytes = static_cast<std::size_t>(job.picture->Width()) * (job.alpha ? 4 : 3) + 1;
  const int first = band * job.rowsPerBand;
  const int last = std::min(height, first + job.rowsPerBand);
  // The rows before the band that the window can reach back into.
  const int primeRows = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(first), (kWindowBytes + rowBytes - 1) / rowBytes));
  const int from = first - primeRows;
  std::vector<std::uint8_t>& filtered = scratch.filtered;
  filtered.resize(static_cast<std::size_t>(last - from) * rowBytes);
  FilterRows(job, from, last, filtered.data());

  const std::size_t primeBytes = static_cast<std::size_t>(primeRows) * rowBytes;
  const std::size_t dictionaryBytes = std::min(primeBytes, kWindowBytes);
  std::uint8_t* input = filtered.data() + primeBytes;
  const std::size_t inputBytes = filtered.size() - primeBytes;
  result.filteredLength = inputBytes;
  result.adler = static_cast<std::uint32_t>(adler32(1, input, static_cast<uInt>(inputBytes)));

  z_stream z{};
  // Raw deflate: the bands' streams are joined under one zlib header.
  // The filtered strategy is what the common PNG writers pick for
  // filtered rows.
  if (deflateInit2(&z, job.level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
    return {BandFailure::OutOfMemory, {}};
  }
  BandOutcome outcome;
  if (dictionaryBytes > 0 && deflateSetDictionary(&z, filtered.data() + primeBytes - dictionaryBytes,
                                                  static_cast<uInt>(dictionaryBytes)) != Z_OK) {
    outcome = {BandFailure::Codec, z.msg != nullptr ? z.msg : "dictionary refused"};
  } else {
    const bool closing = band == job.bandCount - 1;
    // A sync flush ends the band's blocks on a byte boundary without a
    // final block, so the next band's blocks can follow it.
    const int flush = closing ? Z_FINISH : Z_SYNC_FLUSH;
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(inputBytes)) + 64;
    if (scratch.deflatedCapacity < bound) {
      scratch.deflated.reset();
      scratch.deflated = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
      scratch.deflatedCapacity = bound;
    }
    z.next_in = input;
    z.avail_in = static_cast<uInt>(inputBytes);
    z.next_out = scratch.deflated.get();
    z.avail_out = static_cast<uInt>(scratch.deflatedCapacity);
    for (;;) {
      const int status = deflate(&z, flush);
      if (status == Z_STREAM_END || (!closing && status == Z_OK && z.avail_in == 0 && z.avail_out > 0)) break;
      if (status != Z_OK && status != Z_BUF_ERROR) {
        outcome = {BandFailure::Codec, z.msg != nullptr ? z.msg : "deflate failed"};
        break;
      }
      // Out of room: grow and go on where it stopped.
      const std::size_t used = scratch.deflatedCapacity - z.avail_out;
      auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(scratch.deflatedCapacity * 2);
      std::copy(scratch.deflated.get(), scratch.deflated.get() + used, grown.get());
      scratch.deflated = std::move(grown);
      scratch.deflatedCapacity *= 2;
      z.next_out = scratch.deflated.get() + used;
      z.avail_out = static_cast<uInt>(scratch.deflatedCapacity - used);
    }
    result.bytes.assign(scratch.deflated.get(), scratch.deflated.get() + (scratch.deflatedCapacity - z.avail_out));
  }
  deflateEnd(&z);
  return outcome;
}

}  // namespace

PngBandsResult DeflateRows(const Bitmap32& picture, bool alpha, int level, PngBanding banding) {
  const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * (alpha ? 4 : 3) + 1;
  // zlib takes lengths as 32-bit counts.
  if (rowBytes > std::numeric_limits<uInt>::max() / 4) return {{}, false, false, "row too long"};
  int rowsPerBand = banding.rowsPerBand;
  if (rowsPerBand <= 0) {
    rowsPerBand = static_cast<int>(std::max<std::size_t>(1, kBandBytes / rowBytes));
  }
  rowsPerBand = std::min(rowsPerBand, static_cast<int>(std::max<std::size_t>(1, (1u << 30) / rowBytes)));
  const int height = picture.Height();
  const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
  const Job job{&picture, alpha, level, rowsPerBand, bandCount};

  PngBandsResult result;
  std::vector<BandOutcome> outcomes;
  try {
    result.bands.resize(static_cast<std::size_t>(bandCount));
    outcomes.resize(static_cast<std::size_t>(bandCount));
  } catch (const std::bad_alloc&) {
    return {{}, false, true, {}};
  }
  std::atomic<int> next{0};
  const auto work = [&] {
    BandScratch scratch;
    for (int band = next.fetch_add(1); band < bandCount; band = next.fetch_add(1)) {
      auto& outcome = outcomes[static_cast<std::size_t>(band)];
      try {
        outcome = DeflateBand(job, band, result.bands[static_cast<std::size_t>(band)], scratch);
      } catch (const std::bad_alloc&) {
        outcome = {BandFailure::OutOfMemory, {}};
      }
    }
  };
  const int threads = std::min({bandCount, banding.threads > 0 ? banding.threads : ProcessorsWeMayUse(), kMostThreads});
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones there take the rest
    }
  }
  work();
  for (std::thread& t : helpers) t.join();

  for (const BandOutcome& outcome : outcomes) {
    if (outcome.failure == BandFailure::None) continue;
    result.ok = false;
    result.outOfMemory = outcome.failure == BandFailure::OutOfMemory;
    result.reason = outcome.reason;
    result.bands.clear();
    break;
  }
  return result;
}

std::uint32_t JoinedAdler(const std::vector<DeflatedBand>& bands) {
  uLong adler = 1;
  for (const DeflatedBand& band : bands) {
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredLength));
  }
  return static_cast<std::uint32_t>(adler);
}

}  // namespace vitrine::detail
