#include "lookup/look_ahead.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "diagnostics/allocation.h"
#include "lookup/ahead_work.h"
#include "lookup/dir_index.h"
#include "lookup/file_systems.h"
#include "lookup/owned_fd.h"
#include "lookup/run_threads.h"
#include "lookup/text_reads.h"

namespace {

// How far ahead the threads may go: areas, and bytes held in all.
constexpr std::size_t kAreasPerThread = 4;
constexpr std::size_t kWindowBytes = 6 << 20;
// What an area's reading takes before its sizes are known: a read of the directory's
// records, and the paths on the way.
constexpr std::size_t kPrepareBytes = 64 << 10;
// The names of a list are examined in parts, each by whichever thread is free, so that one
// large area keeps them all busy: of many lines where a lookup costs the processor more than
// the wait (a part of one small area is then the whole area), of few where it waits a round
// trip.
constexpr std::size_t kLinesPerPart = 1024;
constexpr std::size_t kLinesPerPartWhereLookupsWait = 64;
constexpr std::size_t kPartBytes = 64;  // a part's own, besides its names
// The threads' work needs little stack: their memory is counted in the window instead.
constexpr std::size_t kStackBytes = 256 << 10;
constexpr int kFirstThreads = 2;

// Names of one read of a list, to be examined.
struct Part {
  std::string names;     // each followed by a zero byte
  std::size_t read = 0;  // the read's place among the list's reads
  bool first = false;    // the list's first part
  std::size_t Bytes() const { return kPartBytes + names.capacity(); }
};

enum class Stage {
  kWaiting,    // not begun
  kPreparing,  // a thread reads its directory and opens its list
  kPrepared,   // what was found is held; its list is being read, its names examined
  kLeft,       // left to the area pass
};

struct AreaWork {
  AheadArea area;
  Stage stage = Stage::kWaiting;
  std::size_t needAtLeast = 0;  // a directory that did not fit: what it needs to be free
  int underWay = 0;             // tasks of this area on threads
  AheadDirectoryRead dir;
  bool examine = false;  // its names are examined (the index has room for what is found)
  std::size_t bytes = 0;  // what its directory takes in the window
  std::shared_ptr<HeldReads> list;
  struct stat listStat {};
  OwnedFd listFd;
  bool lineStarts = true;  // the list's next read begins a line (only its reader asks)
  std::size_t reads = 0;   // the list's reads made
  std::deque<Part> parts;
  // The area pass begins the area behind the threads, its first part examined (or none to
  // come), and so never goes over the same names as they do at the same time.
  bool headStart = false;
  bool dirTaken = false;
  bool listTaken = false;
};

struct LookAhead {
  std::shared_ptr<AheadShared> shared = std::make_shared<AheadShared>();
  std::vector<AreaWork> areas;
  std::size_t current = 0;  // the first area the area pass has not passed
  std::size_t ahead = 0;    // how many areas from there on the threads may work on
  std::vector<pthread_t> threads;  // the area pass's thread's own
  int growTo = 0;
  int wanted = 0;  // the threads to have once there is work for them
  std::atomic<bool> waits{false};  // an area lies where lookups wait: more, smaller parts
};

LookAhead* running = nullptr;

enum class TaskKind { kNone, kPrepare, kRead, kExamine };

struct Task {
  TaskKind kind = TaskKind::kNone;
  std::size_t area = 0;
  Part part;
  std::size_t held = 0;  // what the task holds in the window until it gives it on
  bool failed = false;   // an allocation failed: the work is dropped
  bool later = false;    // for an area after the one the area pass is in
};

bool Fits(const AheadShared& shared, std::size_t bytes) { return shared.held + bytes <= shared.window; }

// The areas after the one the area pass is in leave room in the window for two of its
// reads: the area pass never waits for memory that later areas hold.
constexpr std::size_t kCurrentsRoom = 2 * kLargestTextRead;

bool FitsFor(const LookAhead* a, std::size_t k, std::size_t bytes) {
  return Fits(*a->shared, bytes + (k > a->current ? kCurrentsRoom : 0));
}

void Hold(AheadShared& shared, std::size_t bytes) { shared.held += bytes; }

// What is given back is seen at the next change that wakes the threads: each task's end.
void Release(AheadShared& shared, std::size_t bytes) { shared.held -= bytes; }

// Counts what a directory's index grows by against the window; what it took is given back
// when it ends, unless it was kept.
class WindowBudget final : public GrowthBudget {
 public:
  // `room`: what it leaves free of the window.
  WindowBudget(AheadShared& shared, std::size_t room) : shared_(shared), room_(room) {}
  ~WindowBudget() {
    if (taken_ == 0) return;
    std::lock_guard<std::mutex> hold(shared_.lock);
    Release(shared_, taken_);
  }
  WindowBudget(const WindowBudget&) = delete;
  WindowBudget& operator=(const WindowBudget&) = delete;

  bool Grow(std::size_t bytes) override {
    std::lock_guard<std::mutex> hold(shared_.lock);
    if (!Fits(shared_, bytes + room_)) {
      refused_ = bytes;
      return false;
    }
    Hold(shared_, bytes);
    taken_ += bytes;
    return true;
  }
  bool Affords(std::size_t bytes) override {
    std::lock_guard<std::mutex> hold(shared_.lock);
    if (Fits(shared_, bytes + room_)) return true;
    refused_ = bytes;
    return false;
  }
  // What was taken stays held, with the lock held; the bytes.
  std::size_t Keep() { return std::exchange(taken_, 0); }
  std::size_t Wanted() const { return taken_ + refused_; }

 private:
  AheadShared& shared_;
  std::size_t room_;
  std::size_t taken_ = 0;
  std::size_t refused_ = 0;
};

// The next task for a thread, the area nearest to the area pass first, with its memory
// taken; none when there is nothing a thread can do now.
Task NextTask(LookAhead* a) {
  AheadShared& shared = *a->shared;
  std::size_t end = std::min(a->areas.size(), a->current + a->ahead);
  for (std::size_t k = a->current; k < end; ++k) {
    AreaWork& w = a->areas[k];
    if (w.stage == Stage::kWaiting && FitsFor(a, k, kPrepareBytes + w.needAtLeast)) {
      w.stage = Stage::kPreparing;
      Hold(shared, kPrepareBytes);
      ++w.underWay;
      return {TaskKind::kPrepare, k, {}, kPrepareBytes, false, k > a->current};
    }
    if (w.stage != Stage::kPrepared) continue;
    if (w.listFd.get() >= 0 && w.list->Open() && !w.list->Reading() && FitsFor(a, k, w.list->ReadSize())) {
      w.list->BeginRead();
      Hold(shared, w.list->ReadSize());
      ++w.underWay;
      return {TaskKind::kRead, k, {}, 0};
    }
    // What the area pass has passed is no use any more.
    while (!w.parts.empty() && w.list && w.parts.front().read + 1 < w.list->Taken()) {
      Release(shared, w.parts.front().Bytes());
      w.parts.pop_front();
    }
    if (!w.parts.empty()) {
      Task task{TaskKind::kExamine, k, std::move(w.parts.front()), 0};
      w.parts.pop_front();
      task.held = task.part.Bytes();
      ++w.underWay;
      return task;
    }
  }
  return {};
}

// The names that read `read` of area `w`'s list is to have examined, in parts: those of the
// lines that begin in it, up to a Ctrl-Z (which ends the list's text). *last: the read holds
// a Ctrl-Z.
std::vector<Part> PartsOf(const LookAhead* a, AreaWork& w, std::string_view read, bool* last) {
  std::string_view text = read;
  std::size_t z = text.find('\x1A');
  *last = z != std::string_view::npos;
  if (*last) text = text.substr(0, z);
  if (!w.lineStarts) {
    std::size_t nl = text.find('\n');
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  w.lineStarts = !read.empty() && read.back() == '\n';
  std::vector<Part> parts;
  if (!w.examine) return parts;
  std::size_t lines = a->waits ? kLinesPerPartWhereLookupsWait : kLinesPerPart;
  for (std::string& names : ListedNames(text, lines))
    if (!names.empty()) parts.push_back(Part{std::move(names), w.reads});
  return parts;
}

// Reads area `k`'s directory and opens its list. Everything is allocated before the lock
// is taken, so that what runs short of memory leaves nothing half done.
void Prepare(LookAhead* a, Task& task) {
  std::size_t k = task.area;
  AreaWork& w = a->areas[k];
  WindowBudget budget(*a->shared, task.later ? kCurrentsRoom : 0);
  AheadDirectoryRead dir = AheadDirectory::Read(ResolveCaseless(w.area.dir), &budget);
  if (dir.index && !a->waits && LookupsWaitOn(dir.fd.get())) a->waits = true;
  // Without the directory's names there is nothing to examine: the list is left to the area
  // pass, which reads it as fast as a thread would.
  struct stat listStat {};
  OwnedFd listFd = dir.index ? OpenAheadList(ResolveCaseless(w.area.list), &listStat) : OwnedFd();
  bool examine = dir.index && listFd.get() >= 0 && dir.index->MakeRoomForExamination(&budget);
  // A later area whose findings have no room yet waits for it like one whose names had
  // none: taken now without them, it would leave every lookup of the area to the area pass.
  bool spent = dir.spent || (dir.index && listFd.get() >= 0 && !examine);
  std::shared_ptr<HeldReads> list;
  if (listFd.get() >= 0) list = std::make_shared<HeldReads>(a->shared, TextReadSize(listStat.st_size));

  std::lock_guard<std::mutex> hold(a->shared->lock);
  AheadShared& shared = *a->shared;
  Release(shared, std::exchange(task.held, 0));
  if (k < a->current) {
    w.stage = Stage::kLeft;
    return;
  }
  if (spent && k > a->current) {
    // It is tried again once the window has room for it, if it ever can.
    w.needAtLeast = budget.Wanted();
    w.stage = w.needAtLeast + kPrepareBytes <= shared.window ? Stage::kWaiting : Stage::kLeft;
    return;
  }
  w.dir = std::move(dir);
  w.bytes = budget.Keep();
  w.examine = examine;
  w.headStart = !examine;
  if (list) {
    w.list = std::move(list);
    w.listStat = listStat;
    w.listFd = std::move(listFd);
  }
  w.stage = Stage::kPrepared;
}

// Makes the next read of area `k`'s list, and the parts of it to be examined; false when
// the memory for it cannot be had.
bool ReadList(LookAhead* a, std::size_t k) {
  AreaWork& w = a->areas[k];
  auto read = std::make_shared<ReadBytes>(w.list->ReadSize());
  if (read->Data() == nullptr) return false;
  ssize_t n;
  do {
    n = ::read(w.listFd.get(), read->Data(), w.list->ReadSize());
  } while (n < 0 && errno == EINTR);
  int err = n < 0 ? errno : 0;
  // What was read must be of the very file the area pass will find.
  struct stat now;
  bool changed = n > 0 && (fstat(w.listFd.get(), &now) != 0 || !SameFile(now, w.listStat));
  read->size = n > 0 ? static_cast<std::size_t>(n) : 0;
  bool last = false;
  std::vector<Part> parts = changed ? std::vector<Part>{} : PartsOf(a, w, read->View(), &last);

  std::lock_guard<std::mutex> hold(a->shared->lock);
  if (parts.empty()) w.headStart = true;
  if (k < a->current || changed) {
    w.list->Dropped();
    w.listFd.Close();
    w.headStart = true;
    return true;
  }
  if (err != 0) {
    w.list->Failed(err);
    w.listFd.Close();
    w.headStart = true;
    return true;
  }
  if (w.reads == 0 && !parts.empty()) parts.front().first = true;
  for (Part& part : parts) {
    Hold(*a->shared, part.Bytes());
    w.parts.push_back(std::move(part));
  }
  ++w.reads;
  bool ended = read->size == 0;
  w.list->Made(std::move(read));
  // At its end, or where the list's text ends, the area pass reads no further.
  if (ended || last) {
    w.list->Stop();
    w.listFd.Close();
  }
  return true;
}

void RunTask(LookAhead* a, Task& task) {
  try {
    switch (task.kind) {
      case TaskKind::kPrepare:
        Prepare(a, task);
        break;
      case TaskKind::kRead:
        task.failed = !ReadList(a, task.area);
        break;
      case TaskKind::kExamine: {
        const AreaWork& w = a->areas[task.area];
        AheadDirectory::Examine(*w.dir.index, w.dir.fd.get(), task.part.names);
        break;
      }
      case TaskKind::kNone:
        break;
    }
  } catch (const std::bad_alloc&) {
    task.failed = true;
  }
}

// After a task, with the lock held: what a task that ran out of memory leaves is dropped.
void EndTask(LookAhead* a, Task& task) {
  AreaWork& w = a->areas[task.area];
  Release(*a->shared, std::exchange(task.held, 0));
  if (task.failed && task.kind == TaskKind::kPrepare) {
    w.stage = Stage::kLeft;
  } else if (task.failed && task.kind == TaskKind::kRead) {
    w.list->Dropped();
    w.listFd.Close();
    w.headStart = true;
  }
  if (task.kind == TaskKind::kExamine && task.part.first) w.headStart = true;
  task.part = Part{};
  --w.underWay;
  // The thread looks for its next task itself, and wakes another if there is one.
  a->shared->changed.notify_all();
}

// Whether no task is left for any thread: every area from the area pass's on is left to it
// or read ahead to the end of its list, with no part left to examine.
bool Finished(const LookAhead* a) {
  for (std::size_t k = a->current; k < a->areas.size(); ++k) {
    const AreaWork& w = a->areas[k];
    if (w.stage == Stage::kWaiting || w.stage == Stage::kPreparing) return false;
    if (w.stage == Stage::kPrepared && (!w.parts.empty() || (w.listFd.get() >= 0 && w.list->Open())))
      return false;
  }
  return true;
}

void Work(LookAhead* a) {
  FailAllocationsLocally();
  AheadShared& shared = *a->shared;
  std::unique_lock<std::mutex> hold(shared.lock);
  for (;;) {
    Task task;
    shared.work.wait(hold, [&] {
      return shared.stopping || (task = NextTask(a)).kind != TaskKind::kNone || Finished(a);
    });
    // With no work left the threads end, the last of them waking the next: the area pass's
    // own system calls on descriptors cost less in a process of one thread.
    shared.work.notify_one();
    if (shared.stopping || task.kind == TaskKind::kNone) return;
    hold.unlock();
    RunTask(a, task);
    hold.lock();
    EndTask(a, task);
  }
}

extern "C" void* StartWork(void* a) {
  Work(static_cast<LookAhead*>(a));
  return nullptr;
}

// Starts `count` more threads; those that cannot be made leave their share to the others.
// The area pass's thread takes every signal.
void AddThreads(LookAhead* a, int count) {
  for (int i = 0; i < count; ++i) {
    pthread_t t;
    if (!StartQuietThread(&t, StartWork, a, kStackBytes)) break;
    a->threads.push_back(t);
  }
  std::lock_guard<std::mutex> hold(a->shared->lock);
  a->ahead = kAreasPerThread * a->threads.size();
}

// The area pass is past area `w`: what is held for it goes. Its list's reads stop.
void Pass(LookAhead* a, AreaWork& w) {
  if (w.stage == Stage::kWaiting) w.stage = Stage::kLeft;
  for (const Part& part : w.parts) Release(*a->shared, part.Bytes());
  Release(*a->shared, w.bytes);
  w.parts.clear();
  w.bytes = 0;
  if (w.list) w.list->Stop();
}

// A passed area once no thread works on it any more. Its list holds the shared lock when
// it ends: it is handed to `gone`, to end once the lock is given up.
void Clear(AreaWork& w, std::vector<std::shared_ptr<HeldReads>>& gone) {
  w.dir = AheadDirectoryRead{};
  w.listFd.Close();
  if (w.list) gone.push_back(std::move(w.list));
}

// Whether the area pass may begin area `w`, which it has reached: the area is read ahead and
// its first part examined, or what is missing will not be made soon (no thread can take it
// now, or the window is full: then the area pass does it itself).
bool Begun(LookAhead* a, AreaWork& w) {
  AheadShared& shared = *a->shared;
  if (w.stage == Stage::kWaiting && (a->threads.empty() || !Fits(shared, kPrepareBytes + w.needAtLeast)))
    w.stage = Stage::kLeft;
  if (w.stage == Stage::kWaiting || w.stage == Stage::kPreparing) return false;
  if (w.stage == Stage::kLeft || w.headStart) return true;
  bool firstRead = w.reads == 0 && w.listFd.get() >= 0 && w.list->Open();
  if (firstRead && !w.list->Reading() && !Fits(shared, w.list->ReadSize())) w.headStart = true;
  return w.headStart;
}

}  // namespace

void StartLookAhead(std::vector<AheadArea> areas, int threads, int growTo) {
  StopLookAhead();
  if (areas.empty()) return;
  // Where the board lies on a file system whose lookups wait, its areas are likely to as
  // well: the threads' own calls tell about the rest.
  bool waits = LookupsWaitAt(".") || LookupsWaitAt(ResolveCaseless(areas.front().dir).c_str());
  if (waits) threads = std::max(threads, growTo);
  if (threads < 1) return;
  auto* a = new LookAhead;
  a->shared->window = kWindowBytes;
  a->areas.resize(areas.size());
  for (std::size_t i = 0; i < areas.size(); ++i) a->areas[i].area = std::move(areas[i]);
  a->growTo = growTo;
  a->wanted = threads;
  // The threads share one heap beside the area pass's own, and what an area holds in large
  // pieces (its names) goes back to the system when the area is done: a heap of each
  // thread's own, and glibc's rising threshold for mapping large pieces, would keep a
  // window's worth of memory for the rest of the run.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  running = a;
  // On a local disk the first area tells whether the rest are wanted: a board whose one
  // area the window cannot hold leaves them nothing to do, and in a process of many threads
  // each of the area pass's lookups costs more.
  AddThreads(a, waits ? threads : std::min(threads, kFirstThreads));
}

void StopLookAhead() {
  LookAhead* a = running;
  if (a == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(a->shared->lock);
    a->shared->stopping = true;
    for (AreaWork& w : a->areas)
      if (w.list) w.list->Stop();
  }
  a->shared->changed.notify_all();
  a->shared->work.notify_all();
  for (pthread_t t : a->threads) pthread_join(t, nullptr);
  running = nullptr;
  delete a;
  GiveBackSpareRooms();
}

void LookAheadReached(std::int16_t number) {
  LookAhead* a = running;
  if (a == nullptr) return;
  if (a->waits && static_cast<int>(a->threads.size()) < a->growTo)
    AddThreads(a, a->growTo - static_cast<int>(a->threads.size()));
  std::vector<std::shared_ptr<HeldReads>> gone;
  std::unique_lock<std::mutex> hold(a->shared->lock);
  AheadShared& shared = *a->shared;
  std::size_t first = a->current;
  while (a->current < a->areas.size() && a->areas[a->current].area.number < number)
    Pass(a, a->areas[a->current++]);
  shared.changed.notify_all();
  shared.work.notify_one();
  for (std::size_t k = first; k < a->current; ++k) {
    AreaWork& w = a->areas[k];
    shared.changed.wait(hold, [&w] { return w.underWay == 0; });
    Clear(w, gone);
  }
  if (a->current < a->areas.size() && a->areas[a->current].area.number == number) {
    AreaWork& w = a->areas[a->current];
    // A thread takes it at once, unless none can (now, or once the window is full): then
    // the area pass reads for itself.
    shared.changed.wait(hold, [&] { return Begun(a, w); });
  }
  bool more = static_cast<int>(a->threads.size()) < a->wanted && !Finished(a);
  hold.unlock();
  gone.clear();
  if (more) AddThreads(a, a->wanted - static_cast<int>(a->threads.size()));
}

std::shared_ptr<HeldReads> TakeHeldList(const struct stat& st) {
  LookAhead* a = running;
  if (a == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(a->shared->lock);
  if (a->current >= a->areas.size()) return nullptr;
  AreaWork& w = a->areas[a->current];
  if (w.stage != Stage::kPrepared || !w.list || w.listTaken || !SameFile(w.listStat, st)) return nullptr;
  w.listTaken = true;
  return w.list;
}

std::shared_ptr<DirIndex> TakeHeldDirectory(const struct stat& st, int* error) {
  *error = 0;
  LookAhead* a = running;
  if (a == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(a->shared->lock);
  if (a->current >= a->areas.size()) return nullptr;
  AreaWork& w = a->areas[a->current];
  if (w.stage != Stage::kPrepared || !w.dir.read || w.dirTaken || !SameDirectory(w.dir.st, st))
    return nullptr;
  w.dirTaken = true;
  *error = w.dir.error;
  return w.dir.index;
}
