// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/checksums/RecoveryCode.h"

#include <isa-l.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// Rebuilds the wanted pieces of one group from any dataCount pieces at hand. The constructor picks
// sources and targets and turns the code's matrix into multiplication tables; Run then writes the
// recovery headers and goes through the pieces stripe by stripe. Each stripe is split by columns
// among threads, which read their part of every source, code it and write their part of every
// target. The threads share only the tables and lists, fixed before they start, and use positioned
// reads and writes, so no file position is shared either.
constexpr int64_t kMemoryBound = int64_t{64} << 20;
constexpr int64_t kStripeUnit = 4096;
constexpr unsigned kMostThreads = 8;

using Matrix = std::vector<unsigned char>;

// The rows of the code's matrix that give each target piece from the chosen
// source pieces: the chosen rows inverted give the chunks from the sources,
// and each target's own row times that inverse gives it.
Matrix TargetRows(int k, int m, const std::vector<int>& chosen, const std::vector<int>& wanted) {
  // The top k rows are the identity, one per chunk, and the rest are Cauchy rows, one per recovery
  // file; a piece's number is therefore also its row.
  Matrix code(static_cast<size_t>(m * k));
  gf_gen_cauchy1_matrix(code.data(), m, k);
  Matrix picked(static_cast<size_t>(k * k));
  for (int row = 0; row < k; ++row)
    std::copy_n(&code[static_cast<size_t>(chosen[static_cast<size_t>(row)] * k)], k,
                &picked[static_cast<size_t>(row * k)]);
  Matrix inverse(static_cast<size_t>(k * k));
  // The inversion uses picked as its working space, so its contents are spoilt afterwards. Any k
  // rows of this matrix are independent, so a failure here means a broken choice of rows, not bad
  // data.
  if (gf_invert_matrix(picked.data(), inverse.data(), k) != 0)
    throw std::logic_error("the code's chosen rows cannot be inverted");
  Matrix rows(wanted.size() * static_cast<size_t>(k), 0);
  for (size_t target = 0; target < wanted.size(); ++target) {
    const unsigned char* own = &code[static_cast<size_t>(wanted[target] * k)];
    for (int column = 0; column < k; ++column) {
      unsigned char sum = 0;
      // Addition in GF(2^8) is XOR, so sum is the product of the target's row and one column of
      // the inverse. For a lost chunk, whose own row is an identity row, this just copies a row of
      // the inverse.
      for (int l = 0; l < k; ++l) sum ^= gf_mul(own[l], inverse[static_cast<size_t>(l * k + column)]);
      rows[target * static_cast<size_t>(k) + static_cast<size_t>(column)] = sum;
    }
  }
  return rows;
}

// Where a piece's coded bytes begin in its file, and how many of them it holds.
int64_t StartOf(const RecoveryHeader& shape, int piece) {
  return piece < static_cast<int>(shape.dataCount) ? 0 : static_cast<int64_t>(kRecoveryHeaderSize);
}
int64_t LengthOf(const RecoveryHeader& shape, int piece) {
  return piece < static_cast<int>(shape.dataCount) ? shape.ChunkLength(piece) : static_cast<int64_t>(shape.chunkSize);
}

// Reads what the piece holds of [offset, offset + count) into bytes, zeros past its length.
void ReadPiece(const File& file, const RecoveryHeader& shape, int piece, int64_t offset, int64_t count,
               unsigned char* bytes) {
  // With a chunk of 10000 bytes, offset 8192 and count 4096, 1808 bytes are read and 2288 are
  // zeros. An offset past the end gives a negative difference, clamped to 0, so nothing is read.
  int64_t held = std::clamp<int64_t>(LengthOf(shape, piece) - offset, 0, count);
  std::memset(bytes + held, 0, static_cast<size_t>(count - held));
  for (int64_t done = 0; done < held;) {
    ssize_t got =
        pread(file.Descriptor(), bytes + done, static_cast<size_t>(held - done), StartOf(shape, piece) + offset + done);
    if (got < 0 && errno == EINTR) continue;
    // End of file before held bytes means the file is shorter than the shape says; it is raised
    // with error 0, as errno is not set then.
    if (got <= 0) RaiseReadError(file.Path(), got < 0 ? errno : 0);
    done += got;
  }
}

void WriteAt(const File& file, const unsigned char* bytes, int64_t count, int64_t at) {
  for (int64_t done = 0; done < count;) {
    ssize_t put = pwrite(file.Descriptor(), bytes + done, static_cast<size_t>(count - done), at + done);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing is reported as a full disk; going on would loop forever.
    if (put <= 0) RaiseWriteError(file.Path(), put < 0 ? errno : ENOSPC);
    done += put;
  }
}

// Writes the part of [offset, offset + count) that lies inside the piece.
void WritePiece(const File& file, const RecoveryHeader& shape, int piece, int64_t offset, int64_t count,
                const unsigned char* bytes) {
  // Coded output covers the padding too; the clamp drops it, so a short last chunk does not grow
  // to chunkSize.
  int64_t inside = std::clamp<int64_t>(LengthOf(shape, piece) - offset, 0, count);
  WriteAt(file, bytes, inside, StartOf(shape, piece) + offset);
}

// One thread's share of a stripe: its columns of every chosen source and target.
struct Share {
  int64_t offset;
  int64_t count;
  std::vector<unsigned char> buffer;
};

// Keeps a reference to the caller's GroupPieces, which must outlive it.
class Rebuild {
public:
  explicit Rebuild(const GroupPieces& pieces) : pieces_(pieces), shape_(pieces.shape) {
    k_ = static_cast<int>(shape_.dataCount);
    int m = k_ + static_cast<int>(shape_.recoveryCount);
    if (pieces.sources.size() != static_cast<size_t>(m) || pieces.targets.size() != static_cast<size_t>(m))
      throw std::invalid_argument("a group's pieces are its chunks and recovery files");
    // Takes the first k present in code order, so chunks come before recovery files: with k = 3,
    // two recovery files and chunk 1 lost, pieces 0, 2 and 3 are chosen.
    for (int piece = 0; piece < m && static_cast<int>(chosen_.size()) < k_; ++piece)
      if (pieces.sources[static_cast<size_t>(piece)]) chosen_.push_back(piece);
    for (int piece = 0; piece < m; ++piece)
      if (pieces.targets[static_cast<size_t>(piece)]) wanted_.push_back(piece);
    if (static_cast<int>(chosen_.size()) < k_) throw std::invalid_argument("too few pieces to rebuild a group");
    if (wanted_.empty()) return;
    Matrix rows = TargetRows(k_, m, chosen_, wanted_);
    // ISA-L expands each coefficient into 32 bytes of tables: 10 sources and 2 targets need 640.
    tables_.resize(rows.size() * 32);
    ec_init_tables(k_, static_cast<int>(wanted_.size()), rows.data(), tables_.data());
  }

  void Run() {
    // Comes before the early return, so that recovery files of empty chunks still get their
    // headers.
    WriteHeaders();
    const int64_t length = static_cast<int64_t>(shape_.chunkSize);
    if (wanted_.empty() || length == 0) return;
    int64_t pieces = k_ + static_cast<int64_t>(wanted_.size());
    // Every source and target needs a buffer of one stripe, so the bound is divided among them and
    // rounded down to whole units: 20 pieces give 819 units, 3354624 bytes each.
    int64_t stripe = std::max(kStripeUnit, kMemoryBound / pieces / kStripeUnit * kStripeUnit);
    // hardware_concurrency may return 0 when the number is unknown; the lower bound keeps one
    // thread.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    for (int64_t offset = 0; offset < length; offset += stripe) {
      RunStripe(offset, std::min(stripe, length - offset), threads);
      if (pieces_.progress) pieces_.progress(std::min(offset + stripe, length));
    }
  }

private:
  void WriteHeaders() const {
    for (int piece : wanted_) {
      if (piece < k_) continue;
      RecoveryHeader header = shape_;
      // Piece numbers count from 0 with the chunks first, indexes from 1: with k = 10, piece 11 is
      // index 2.
      header.index = static_cast<uint32_t>(piece - k_ + 1);
      RecoveryHeaderBytes bytes = HeaderBytes(header);
      WriteAt(*pieces_.targets[static_cast<size_t>(piece)], bytes.data(), kRecoveryHeaderSize, 0);
    }
  }

  // Splits the stripe in whole units among the threads; the first failure is raised.
  void RunStripe(int64_t offset, int64_t count, unsigned threads) {
    int64_t units = (count + kStripeUnit - 1) / kStripeUnit;
    // Rounded up to whole units, so fewer threads may start: 10 units for 8 threads make 2 units
    // each, and the loop stops after 5.
    int64_t perThread = (units + threads - 1) / threads * kStripeUnit;
    std::vector<std::thread> workers;
    // Sized once before any thread starts, so each thread's reference to its own slot stays valid
    // and needs no lock.
    std::vector<std::exception_ptr> failures(threads);
    for (unsigned t = 0; t < threads && static_cast<int64_t>(t) * perThread < count; ++t) {
      int64_t from = static_cast<int64_t>(t) * perThread;
      Share share{offset + from, std::min(perThread, count - from), {}};
      workers.emplace_back([this, share = std::move(share), &failure = failures[t]]() mutable {
        // An exception that left the thread's function would end the whole program, so it is
        // carried back to the caller.
        try {
          Code(share);
        } catch (...) {
          failure = std::current_exception();
        }
      });
    }
    // All are joined before anything is raised, since they use this object and failures.
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);
  }

  void Code(Share& share) const {
    const auto count = static_cast<size_t>(share.count);
    // One block holds the source rows, then the target rows, count bytes each.
    share.buffer.resize(count * (chosen_.size() + wanted_.size()));
    std::vector<unsigned char*> in, out;
    for (size_t row = 0; row < chosen_.size(); ++row) in.push_back(&share.buffer[row * count]);
    for (size_t row = 0; row < wanted_.size(); ++row) out.push_back(&share.buffer[(chosen_.size() + row) * count]);
    for (size_t row = 0; row < chosen_.size(); ++row)
      ReadPiece(*pieces_.sources[static_cast<size_t>(chosen_[row])], shape_, chosen_[row], share.offset, share.count,
                in[row]);
    ec_encode_data(static_cast<int>(count), k_, static_cast<int>(wanted_.size()),
                   const_cast<unsigned char*>(tables_.data()), in.data(), out.data());
    for (size_t row = 0; row < wanted_.size(); ++row)
      WritePiece(*pieces_.targets[static_cast<size_t>(wanted_[row])], shape_, wanted_[row], share.offset, share.count,
                 out[row]);
  }

  const GroupPieces& pieces_;
  RecoveryHeader shape_;
  int k_ = 0;
  std::vector<int> chosen_;  // the pieces read, dataCount of them
  std::vector<int> wanted_;  // the pieces written
  std::vector<unsigned char> tables_;
};

}  // namespace

void RebuildPieces(const GroupPieces& pieces) { Rebuild(pieces).Run(); }

}  // namespace varnop
