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

inline int Magnitude(std::uint8_t filtered) {
  const int v = filtered;
  return v < 128 ? v : 256 - v;
}

inline std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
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

// Filters one row of `n` sample bytes against the row above (`prior`,
// zeros above the first row) into `out`: the filter type, then n bytes.
// `trial` holds n bytes of scratch.
void FilterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp, std::uint8_t* out,
               std::uint8_t* trial) {
  std::uint8_t* best = out + 1;
  long bestSum = std::numeric_limits<long>::max();
  int bestType = 0;
  const auto consider = [&](int type, const auto& filter) {
    long sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t v = filter(i);
      trial[i] = v;
      sum += Magnitude(v);
    }
    if (sum < bestSum) {
      bestSum = sum;
      bestType = type;
      std::copy(trial, trial + n, best);
    }
  };
  consider(0, [&](std::size_t i) { return row[i]; });
  consider(1, [&](std::size_t i) { return static_cast<std::uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0)); });
  consider(2, [&](std::size_t i) { return static_cast<std::uint8_t>(row[i] - prior[i]); });
  consider(3, [&](std::size_t i) {
    const int left = i >= bpp ? row[i - bpp] : 0;
    return static_cast<std::uint8_t>(row[i] - ((left + prior[i]) >> 1));
  });
  consider(4, [&](std::size_t i) {
    const int left = i >= bpp ? row[i - bpp] : 0;
    const int corner = i >= bpp ? prior[i - bpp] : 0;
    return static_cast<std::uint8_t>(row[i] - Paeth(left, prior[i], corner));
  });
  out[0] = static_cast<std::uint8_t>(bestType);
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
  std::vector<std::uint8_t> trial(n);
  if (first > 0) Samples(job.picture->ScanLine(first - 1), width, job.alpha, prior.data());
  for (int y = first; y < last; ++y) {
    Samples(job.picture->ScanLine(y), width, job.alpha, row.data());
    FilterRow(row.data(), prior.data(), n, bpp, out, trial.data());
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
