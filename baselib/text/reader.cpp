// The token scanner over a text source, and the readers built on it.
#include "baselib/reader.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "baselib/ds.h"

namespace {

// Cuts tokens, quoted strings and keyword commands out of a text_source, which lends its bytes
// through a lock and unlock pair. The scanner reads through Cursor and records in text_state which
// delimiter ended a token and how long it was; a later scan overwrites both, so a caller has to
// use or save them first. From the scanner, 1 means a delimiter, 2 a comment, 0 the end of the
// input, and negative values stop the read. Calls without a state share one per thread and do not
// recognise comments.
constexpr char kBlanks[] = " \t\r\n";
constexpr int32_t kScannerFlags = TX_NOT_IN_SET | TX_DROP_OVERFLOW | TX_NO_SET | TX_NO_COMMENTS |
                                  TX_KEEP_TRAILING | TX_RAW_LINE_ENDS | TX_DOUBLE_BYTE;

bool InSet(const char* set, unsigned char ch) {
  // strchr also finds the terminator, so without the first test a zero byte in the input would
  // belong to every set.
  return ch != 0 && set && strchr(set, ch) != nullptr;
}

bool IsBlank(unsigned char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

bool IsLineEnd(unsigned char ch) {
  return ch == '\r' || ch == '\n';
}

void InitState(text_state* st) {
  *st = text_state{};
  st->line = 1;
  st->line_comment_len = 2;
  st->block_start_len = 2;
  st->block_end_len = 2;
  st->line_comment = "//";
  st->block_start = "/*";
  st->block_end = "*/";
}

// Calls without a state share this one; it never recognises comments.
text_state* DefaultState() {
  // Set up once per thread; after that its line and column keep counting across whatever sources
  // are read without a state.
  static thread_local text_state st = [] {
    text_state s;
    InitState(&s);
    return s;
  }();
  return &st;
}

void CountChar(text_state* st, bool lineEnd) {
  if (lineEnd) {
    ++st->line;
    st->prev_line_len = st->column;
    st->column = 0;
  } else {
    ++st->column;
  }
}

// The bytes a source lends, read one step at a time; the consumed ones are
// handed back on Release.
class Cursor {
 public:
  explicit Cursor(text_source* src) : src_(src) {}
  ~Cursor() { Release(); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Bytes readable at the position: at least k unless the input ends sooner;
  // 0 at the end of the input.
  int32_t Need(int32_t k) {
    // Need may unlock and lock again, so pointers taken from Here before the call must not be used
    // after it. Fewer than k bytes can come back, which is why callers compare the result with k.
    if (p_ && avail_ - pos_ >= k) return avail_ - pos_;
    if (!Release()) return 0;
    int32_t a = 0;
    void* q = src_->lock(src_->user, &a, k, IO_LOCK_READ);
    // lock_mem refuses a request beyond the end of its text. Asking again for one byte still gets
    // the tail, for instance when 2 bytes are wanted to look for a line-end pair and 1 is left.
    if (!q && k > 1) {
      a = 0;
      q = src_->lock(src_->user, &a, 1, IO_LOCK_READ);
    }
    if (!q || a <= 0) return 0;
    p_ = static_cast<const unsigned char*>(q);
    avail_ = a;
    pos_ = 0;
    return a;
  }
  unsigned char At(int32_t i) const { return p_[pos_ + i]; }
  const unsigned char* Here() const { return p_ + pos_; }
  void Advance(int32_t n) { pos_ += n; }
  bool Release() {
    if (p_) {
      // Unlocking at the current position returns what was not consumed, so the next lock starts
      // there. A failure sticks: once it is set, a Need that has to lock again returns 0.
      if (src_->unlock(src_->user, const_cast<unsigned char*>(p_ + pos_)) < 0) failed_ = true;
      p_ = nullptr;
      avail_ = pos_ = 0;
    }
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  text_source* src_;
  const unsigned char* p_ = nullptr;
  int32_t avail_ = 0;
  int32_t pos_ = 0;
  bool failed_ = false;
};

bool SourceOk(const text_source* src) {
  return src && src->lock && src->unlock;
}

// Calls the event function when the mask enables the event; -2051 stops.
int32_t Event(text_source* src, text_state* st, int32_t ev, int32_t maskBit, char* at) {
  // A missing or disabled event counts as 0, so callers test only for the results they act on.
  if (!st->event || !(st->event_mask & maskBit)) return 0;
  return st->event(src, st, ev, at);
}

// Usable length of a comment marker: the stated length, never past its text.
int32_t MarkLen(const char* mark, int32_t len) {
  // A length of 0 switches the marker off, since callers test it before they match.
  if (!mark || len <= 0) return 0;
  return static_cast<int32_t>(strnlen(mark, static_cast<size_t>(len)));
}

bool Matches(Cursor& c, const char* mark, int32_t len) {
  // The caller must already have a byte at the position. Comparing that byte before asking for len
  // bytes avoids needless locks at ordinary characters.
  return len > 0 && c.At(0) == static_cast<unsigned char>(mark[0]) && c.Need(len) >= len &&
         memcmp(c.Here(), mark, static_cast<size_t>(len)) == 0;
}

// A local, terminated copy of a comment marker for the event function.
struct MarkCopy {
  char text[16];
  // The event function receives a writable pointer, so it gets this copy instead of the state's
  // own marker. Markers over 15 characters are cut for the event only.
  MarkCopy(const char* mark, int32_t len) {
    const int32_t n = len < 15 ? len : 15;
    memcpy(text, mark, static_cast<size_t>(n));
    text[n] = '\0';
  }
};

// Entered with the marker still unread. The line end stays in the input, so the next scan can
// still treat it as a delimiter. The end of the input closes the comment as well, reported with a
// zero character.
int32_t LineComment(Cursor& c, text_source* src, text_state* st, int32_t len) {
  st->comment_line = st->line;
  MarkCopy open(st->line_comment, len);
  if (Event(src, st, TX_EV_LINE_COMMENT_START, 0x10, open.text) == -2051) return -2051;
  c.Advance(len);
  st->column += len;
  while (c.Need(1) > 0) {
    char ch = static_cast<char>(c.At(0));
    if (IsLineEnd(c.At(0))) {
      if (Event(src, st, TX_EV_LINE_COMMENT_END, 0x10, &ch) == -2051) return -2051;
      return 2;
    }
    if (Event(src, st, TX_EV_LINE_COMMENT_CHAR, 0x04, &ch) == -2051) return -2051;
    c.Advance(1);
    ++st->column;
  }
  if (c.Failed()) return -1;
  char none = '\0';
  if (Event(src, st, TX_EV_LINE_COMMENT_END, 0x10, &none) == -2051) return -2051;
  return 2;
}

int32_t BlockComment(Cursor& c, text_source* src, text_state* st, int32_t openLen,
                     int32_t closeLen) {
  st->comment_line = st->line;
  MarkCopy open(st->block_start, openLen);
  if (Event(src, st, TX_EV_BLOCK_COMMENT_START, 0x20, open.text) == -2051) return -2051;
  c.Advance(openLen);
  st->column += openLen;
  unsigned char partner = 0;
  while (c.Need(1) > 0) {
    // The end marker is tried before the character is reported, so it does not reach the character
    // event. With no end marker set, the comment runs to the end of the input and gives -2049.
    if (closeLen > 0 && Matches(c, st->block_end, closeLen)) {
      MarkCopy close(st->block_end, closeLen);
      if (Event(src, st, TX_EV_BLOCK_COMMENT_END, 0x20, close.text) == -2051) return -2051;
      c.Advance(closeLen);
      st->column += closeLen;
      return 2;
    }
    const unsigned char b = c.At(0);
    char ch = static_cast<char>(b);
    if (Event(src, st, TX_EV_BLOCK_COMMENT_CHAR, 0x08, &ch) == -2051) return -2051;
    c.Advance(1);
    // CR-LF counts as one line: CR raises the line count and names LF as partner, and LF then only
    // clears it. In CR-LF-CR-LF the second CR finds no partner and counts again, which makes two
    // lines.
    if (partner && b == partner) {
      partner = 0;  // second half of a CR-LF or LF-CR pair
    } else {
      CountChar(st, IsLineEnd(b));
      partner = b == '\r' ? '\n' : b == '\n' ? '\r' : 0;
    }
  }
  return c.Failed() ? -1 : -2049;
}

// One token: see the header for the flags and results. The token goes into
// buf (when given, at most size - 1 characters, always terminated when size
// > 0); the state's token length is the stored length, or without a buffer
// the length the token would have had.
int32_t ScanBody(Cursor& c, text_source* src, text_state* st, const char* set, char* buf,
                 int32_t size, int32_t flags, bool comments, int32_t* stored, int32_t* logical,
                 int32_t* keptStored, int32_t* keptLogical) {
  const int32_t lcLen = comments ? MarkLen(st->line_comment, st->line_comment_len) : 0;
  const int32_t bsLen = comments ? MarkLen(st->block_start, st->block_start_len) : 0;
  const int32_t beLen = comments ? MarkLen(st->block_end, st->block_end_len) : 0;
  const bool useComments = comments && !(flags & TX_NO_COMMENTS);
  // One byte is reserved for the terminator that Scan writes.
  const int32_t room = buf && size > 0 ? size - 1 : 0;
  unsigned char partner = 0;
  for (;;) {
    if (c.Need(1) <= 0) return c.Failed() ? -1 : 0;
    unsigned char ch = c.At(0);
    if (useComments) {
      if (lcLen > 0 && Matches(c, st->line_comment, lcLen)) return LineComment(c, src, st, lcLen);
      if (bsLen > 0 && Matches(c, st->block_start, bsLen))
        return BlockComment(c, src, st, bsLen, beLen);
      // An end marker outside a comment gives the same result as an unclosed comment.
      if (beLen > 0 && Matches(c, st->block_end, beLen)) return -2049;
    }
    int32_t width = 1;  // bytes this character takes in the input
    int32_t chars = 1;  // bytes it takes in the token
    bool lineEnd = false;
    bool pairHalf = false;
    unsigned char second = 0;
    if (IsLineEnd(ch)) {
      if (!(flags & TX_RAW_LINE_ENDS)) {
        // A pair in either order is consumed together and becomes one \n; two equal line ends
        // remain two lines.
        if (c.Need(2) >= 2 && IsLineEnd(c.At(1)) && c.At(1) != ch) width = 2;
        ch = '\n';
        lineEnd = true;
      } else if (partner && ch == partner) {
        pairHalf = true;
      } else {
        lineEnd = true;
      }
    } else if ((flags & TX_DOUBLE_BYTE) && (ch & 0x80) && c.Need(2) >= 2) {
      // Both bytes travel together and bypass the set test below, so a second byte that looks like
      // a delimiter does not end the token.
      second = c.At(1);
      width = chars = 2;
    }
    const unsigned char raw = c.At(0);
    if (chars == 1 && !(flags & TX_NO_SET)) {
      const bool in = InSet(set ? set : kBlanks, ch);
      // Without TX_NOT_IN_SET, a member of the set ends the token and is consumed. With it, the
      // first character outside the set ends the token and stays unread, which lets a skip stop
      // right before the next text.
      if (in != ((flags & TX_NOT_IN_SET) != 0)) {
        st->delimiter = ch;
        char ev = static_cast<char>(ch);
        if (Event(src, st, TX_EV_DELIM, 0x02, &ev) == -2051) return -2051;
        if (!(flags & TX_NOT_IN_SET)) {
          c.Advance(width);
          if (!pairHalf) CountChar(st, lineEnd);
        }
        return 1;
      }
    }
    char evc = static_cast<char>(ch);
    const int32_t ev = Event(src, st, TX_EV_CHAR, 0x01, &evc);
    if (ev == -2051) return -2051;
    c.Advance(width);
    if (!pairHalf) CountChar(st, lineEnd);
    partner = (flags & TX_RAW_LINE_ENDS) && lineEnd ? (raw == '\r' ? '\n' : '\r') : 0;
    // Result 2 drops the character from the token after it has been consumed and counted.
    if (ev == 2) continue;
    // The event function may have replaced the character through its pointer.
    ch = static_cast<unsigned char>(evc);
    if (buf) {
      if (*stored + chars <= room) {
        buf[(*stored)++] = static_cast<char>(ch);
        if (chars == 2) buf[(*stored)++] = static_cast<char>(second);
      } else if (!(flags & TX_DROP_OVERFLOW)) {
        // The character that did not fit has already been consumed; the delimiter field keeps it
        // for the caller.
        st->delimiter = ch;
        return -4;
      }
    }
    *logical += chars;
    // Remembers the length up to the last non-blank so that Scan can drop trailing blanks: for "ab
    // ;" ended by the semicolon, 4 characters are stored and 2 are kept.
    if (chars == 2 || !IsBlank(ch)) {
      *keptStored = *stored;
      *keptLogical = *logical;
    }
  }
}

int32_t Scan(text_source* src, text_state* st, const char* set, char* buf, int32_t size,
             int32_t flags, bool comments) {
  Cursor c(src);
  int32_t stored = 0, logical = 0, keptStored = 0, keptLogical = 0;
  int32_t r = ScanBody(c, src, st, set, buf, size, flags, comments, &stored, &logical, &keptStored,
                       &keptLogical);
  // Whether the source accepts the new position is known only after the release, so a success can
  // still turn into -1 here.
  if (!c.Release() && r >= 0) r = -1;
  if (!(flags & TX_KEEP_TRAILING)) {
    stored = keptStored;
    logical = keptLogical;
  }
  if (buf && size > 0) buf[stored] = '\0';
  st->token_len = buf ? stored : logical;
  return r;
}

// Consumes the one character the cursor stands on.
int32_t TakeOne(text_source* src, text_state* st) {
  Cursor c(src);
  if (c.Need(1) <= 0) return c.Failed() ? -1 : 0;
  const unsigned char ch = c.At(0);
  c.Advance(1);
  // Callers skip blanks first, so this character cannot be a line end and only the column moves.
  CountChar(st, false);
  st->delimiter = ch;
  return c.Release() ? 1 : -1;
}

}  // namespace

// ---- Sources -----------------------------------------------------------------

namespace {

void* IobufLock(void* user, int32_t* avail, int32_t wanted, int32_t flags) {
  return lock_iobuf(static_cast<iodesc*>(user), avail, wanted, flags);
}
int32_t IobufUnlock(void* user, void* end) {
  return unlock_iobuf(static_cast<iodesc*>(user), end) < 0 ? -1 : 0;
}
void* MemLock(void* user, int32_t* avail, int32_t wanted, int32_t flags) {
  return lock_mem(static_cast<mem_text*>(user), avail, wanted, flags);
}
int32_t MemUnlock(void* user, void* end) {
  return unlock_mem(static_cast<mem_text*>(user), end) ? 0 : -1;
}

}  // namespace

int32_t iout_init_text_io(iodesc* d, text_source* src, text_state* st) {
  if (!d || !src) return -1;
  src->user = d;
  src->lock = IobufLock;
  src->unlock = IobufUnlock;
  if (st) InitState(st);
  return 0;
}

// A length of 0 or less means a terminated text, which is measured here. src keeps a pointer to m,
// and m one to text, so both must outlive the reading.
text_source* init_miobuf(text_source* src, mem_text* m, const char* text, int32_t length) {
  if (!src || !m) return nullptr;
  m->text = text;
  m->position = 0;
  if (!text)
    m->length = 0;
  else if (length > 0)
    m->length = length;
  else
    m->length = static_cast<int32_t>(strnlen(text, INT32_MAX));
  src->user = m;
  src->lock = MemLock;
  src->unlock = MemUnlock;
  return src;
}

void* lock_mem(mem_text* m, int32_t* avail, int32_t wanted, int32_t flags) {
  if (!m || !m->text || (flags & IO_LOCK_NONE) || wanted < 0) return nullptr;
  if (m->length < 0 || m->position < 0 || m->position > m->length) return nullptr;
  const int32_t left = m->length - m->position;
  // A request for more than is left gives null, not a short count; otherwise the whole rest is
  // offered, even if less was wanted.
  if (left <= 0 || left < wanted) return nullptr;
  if (avail) *avail = left;
  return const_cast<char*>(m->text + m->position);
}

mem_text* unlock_mem(mem_text* m, void* end) {
  if (!m || !m->text || !end) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(m->text);
  const uintptr_t at = reinterpret_cast<uintptr_t>(end);
  // Positions from the start of the text to just behind its last byte are accepted, so a caller
  // may also move back.
  if (at < base || at - base > static_cast<uintptr_t>(m->length < 0 ? 0 : m->length))
    return nullptr;
  m->position = static_cast<int32_t>(at - base);
  return m;
}

// ---- Readers -------------------------------------------------------------------

int32_t read_text(text_source* src, const char* set, char* buf, int32_t size, int32_t flags,
                  text_state* st) {
  if (buf && size > 0) buf[0] = '\0';
  if (!SourceOk(src)) return -1;
  const bool comments = st != nullptr;
  text_state* s = st ? st : DefaultState();
  const char* tokenSet = set ? set : kBlanks;
  char skipSet[sizeof kBlanks] = {};
  // Blanks that are in the token set must not be skipped, or an empty token would be lost: with
  // the set "\n", only space, tab and \r are skipped.
  if (flags & TX_SKIP_OUTSIDE_SET) {
    int32_t n = 0;
    for (const char* b = kBlanks; *b; ++b)
      if (!InSet(tokenSet, static_cast<unsigned char>(*b))) skipSet[n++] = *b;
  } else {
    memcpy(skipSet, kBlanks, sizeof kBlanks);
  }
  int32_t r;
  for (;;) {
    if (!(flags & TX_NO_SKIP)) {
      // Passes leading blanks without storing them and leaves the first other character unread for
      // the token scan.
      r = Scan(src, s, skipSet, nullptr, 0, TX_NOT_IN_SET | TX_NO_COMMENTS, false);
      if (r <= 0) {
        s->token_len = 0;
        return r;
      }
    }
    r = Scan(src, s, tokenSet, buf, size, flags & kScannerFlags, comments);
    if (r == 2 && s->token_len == 0 && !(flags & TX_NO_RETRY)) continue;
    break;
  }
  // After a blank or a comment the real delimiter may still follow: for "name  = 1" with blank and
  // = in the set, = is reported instead of the blank. It stays unread.
  if ((flags & TX_LOOK_AHEAD) && (r == 2 || (r == 1 && IsBlank(s->delimiter)))) {
    // Saved because observe_text writes to the same state.
    const unsigned char blank = s->delimiter;
    const int32_t len = s->token_len;
    const int32_t o = observe_text(src, nullptr, st);
    s->token_len = len;
    if (o < 0) return o;
    if (o == 1 && InSet(tokenSet, s->delimiter)) return o;
    s->delimiter = blank;
  }
  return r;
}

int32_t observe_text(text_source* src, const char* set, text_state* st) {
  int32_t r;
  // With the default set nothing is skipped beforehand; the scan itself passes blanks and, when a
  // state is given, comments. On 1 the character found is in the delimiter field and still in the
  // input.
  do r = read_text(src, set, nullptr, 0, TX_SKIP_OUTSIDE_SET | TX_NOT_IN_SET, st);
  while (r == 2);
  return r;
}

int32_t sleep_text(text_source* src, const char* set, text_state* st) {
  int32_t r;
  // Discards text up to and including the next member of set; a comment on the way only makes the
  // loop go on.
  do r = read_text(src, set, nullptr, 0, TX_NO_SKIP, st);
  while (r == 2);
  return r;
}

int32_t skip_line(text_source* src, int32_t count, text_state* st) {
  if (count <= 0) return -1;
  int32_t r = 1;
  for (int32_t i = 0; i < count; ++i) {
    // CR-LF is taken as one end, so a call passes one line. Line ends inside a recognised block
    // comment do not count, so a comment over three lines belongs to a single one.
    r = sleep_text(src, "\r\n", st);
    if (r <= 0) return r;
  }
  return r;
}

// Moves by bytes and leaves line counts alone. 0 stands both for a failure and for input that
// ended early.
int32_t skip_stream(text_source* src, int32_t count) {
  if (!SourceOk(src) || count < 0) return 0;
  Cursor c(src);
  while (count > 0) {
    const int32_t n = c.Need(1);
    if (n <= 0) return 0;
    const int32_t k = n < count ? n : count;
    c.Advance(k);
    count -= k;
  }
  return c.Release() ? 1 : 0;
}

int32_t wait_text(text_source* src, const char* expected, text_state* st) {
  const int32_t r = observe_text(src, nullptr, st);
  if (r <= 0) return r;
  text_state* s = st ? st : DefaultState();
  const int32_t t = TakeOne(src, s);
  if (t <= 0) return t;
  // The character is consumed even when it was not expected; the delimiter field tells which one
  // it was.
  return InSet(expected, s->delimiter) ? t : -100;
}

int32_t probe_string(text_source* src, const char* text, int32_t length, int32_t delim_read,
                     text_state* st) {
  if (!SourceOk(src) || !text) return -1;
  const int32_t len = length > 0 ? length : static_cast<int32_t>(strnlen(text, INT32_MAX));
  if (len == 0) return 1;
  text_state* s = st ? st : DefaultState();
  const auto first = static_cast<unsigned char>(text[0]);
  // If the caller has already consumed the first character, only the rest is compared. Otherwise
  // blanks are skipped, and a different character gives -100 and stays unread.
  if (delim_read != first) {
    const int32_t r = observe_text(src, nullptr, st);
    if (r <= 0) return r;
    if (s->delimiter != first) return -100;
    const int32_t t = TakeOne(src, s);
    if (t <= 0) return t == 0 ? -7 : t;
  }
  const int32_t rest = len - 1;
  if (rest == 0) return 1;
  Cursor c(src);
  if (c.Need(rest) < rest) return c.Failed() ? -1 : -7;
  // On 2 the rest stays unread, so read_text_string_ext can take the first character as text and
  // scan on.
  if (memcmp(c.Here(), text + 1, static_cast<size_t>(rest)) != 0) return 2;
  for (int32_t i = 0; i < rest; ++i) CountChar(s, false);
  c.Advance(rest);
  return c.Release() ? 1 : -1;
}

namespace {

// The character behind a backslash, and for a line end its pair partner.
struct Escaped {
  int32_t result;  // 1, 0 at the end of the input, -1 source failure
  unsigned char ch;
  bool lineEnd;
  unsigned char pair;  // the second byte of a CR-LF or LF-CR pair, else 0
};

Escaped TakeEscaped(text_source* src, text_state* st) {
  Cursor c(src);
  Escaped e{0, 0, false, 0};
  if (c.Need(1) <= 0) {
    e.result = c.Failed() ? -1 : 0;
    return e;
  }
  e.ch = c.At(0);
  e.lineEnd = IsLineEnd(e.ch);
  int32_t width = 1;
  // Both bytes of a pair go together; otherwise the second would be met as a line end of its own.
  if (e.lineEnd && c.Need(2) >= 2 && IsLineEnd(c.At(1)) && c.At(1) != e.ch) {
    e.pair = c.At(1);
    width = 2;
  }
  c.Advance(width);
  CountChar(st, e.lineEnd);
  e.result = c.Release() ? 1 : -1;
  return e;
}

}  // namespace

int32_t read_text_string_ext(text_source* src, char* buf, int32_t size, const char* closing,
                             int32_t closing_len, int32_t flags, text_state* st) {
  if (buf && size > 0) buf[0] = '\0';
  if (!SourceOk(src) || !closing) return -1;
  const int32_t clen =
      closing_len > 0 ? closing_len : static_cast<int32_t>(strnlen(closing, INT32_MAX));
  if (clen == 0) return -1;
  text_state* s = st ? st : DefaultState();
  if (flags & TX_SKIP_OUTSIDE_SET) {
    const int32_t r = observe_text(src, nullptr, st);
    if (r < 0) return r;
  }
  // The scan stops at characters that need a decision, and the text between them goes straight
  // into the buffer. Only the first closing character is in the set; the others are probed
  // afterwards.
  const char set[] = {'\n', '\r', '\\', closing[0], '\0'};
  const bool comments = st && (flags & TX_STRING_COMMENTS);
  // Blanks before a stop belong to the string, hence TX_KEEP_TRAILING.
  const int32_t scanFlags = (flags & (TX_DROP_OVERFLOW | TX_RAW_LINE_ENDS)) | TX_KEEP_TRAILING |
                            (comments ? 0 : TX_NO_COMMENTS);
  const int32_t room = buf && size > 0 ? size - 1 : 0;
  int32_t used = 0;
  // Exits from the loop pass through here, so text read before an error is still terminated and
  // counted.
  auto finish = [&](int32_t r) {
    if (buf && size > 0) buf[used] = '\0';
    s->token_len = used;
    return r;
  };
  // Stores one character; false when it does not fit and may not be dropped.
  auto put = [&](unsigned char ch) {
    // Without a buffer nothing is counted, so the token length ends up as 0.
    if (!buf) return true;
    if (used < room) {
      buf[used++] = static_cast<char>(ch);
      return true;
    }
    if (flags & TX_DROP_OVERFLOW) return true;
    s->delimiter = ch;
    return false;
  };
  for (;;) {
    const int32_t r =
        Scan(src, s, set, buf ? buf + used : nullptr, buf ? size - used : 0, scanFlags, comments);
    if (buf) used += s->token_len;
    if (r == 0) return finish(-2052);
    if (r < 0) return finish(r);
    if (r == 2) continue;
    const unsigned char d = s->delimiter;
    if (d == static_cast<unsigned char>(closing[0])) {
      // With three quotes as closing text, a"b""" gives a"b: the first quote is followed by b and
      // is stored, the second one matches. Here -7 only means that too few bytes follow, so the
      // quote is text and a later scan reports the missing end.
      const int32_t p = clen == 1 ? 1 : probe_string(src, closing, clen, d, st);
      if (p == 1) break;
      if (p < 0 && p != -7) return finish(p);
      if (!put(d)) return finish(-4);
      continue;
    }
    if (IsLineEnd(d)) {
      if (!(flags & TX_ALLOW_LINE_END)) return finish(-2052);
      if (!put(d)) return finish(-4);
      continue;
    }
    if (d != '\\') {
      if (!put(d)) return finish(-4);
      continue;
    }
    if (flags & TX_KEEP_ESCAPES) {
      // Kept as written, the pair still protects a quote or a line end.
      const Escaped e = TakeEscaped(src, s);
      if (e.result <= 0) return finish(e.result == 0 ? -2052 : -1);
      if (!put('\\') || !put(e.ch) || (e.pair && !put(e.pair))) return finish(-4);
      continue;
    }
    // Looks at the next byte without consuming it. The release has to come before TakeEscaped or
    // Scan takes a lock of its own.
    Cursor peek(src);
    if (peek.Need(1) <= 0) return finish(peek.Failed() ? -1 : -2052);
    const bool continuation = IsLineEnd(peek.At(0));
    if (!peek.Release()) return finish(-1);
    // The line end stays unread, so the next scan stops at it and the rule for line ends decides.
    if (continuation && (flags & TX_KEEP_CONTINUE)) {
      if (!put('\\')) return finish(-4);
      continue;
    }
    const Escaped e = TakeEscaped(src, s);
    if (e.result <= 0) return finish(e.result == 0 ? -2052 : -1);
    if (e.lineEnd) continue;  // the lines are joined
    unsigned char out = e.ch;
    switch (e.ch) {
      case '0':
        // This puts a zero byte inside the text, so its length must come from the token length,
        // not from strlen.
        out = '\0';
        break;
      case 'n':
        out = '\n';
        break;
      case 'r':
        out = '\r';
        break;
      case 't':
        out = '\t';
        break;
      // Other characters stand for themselves, which covers \" and \\.
      default:
        break;
    }
    if (!put(out)) return finish(-4);
  }
  // Only a properly closed string is trimmed; a tab written as \t at its end is cut too.
  if (flags & TX_CUT_TRAILING) {
    while (used > 0 && buf && (buf[used - 1] == ' ' || buf[used - 1] == '\t')) --used;
  }
  return finish(1);
}

int32_t read_text_string(text_source* src, char* buf, int32_t size, int32_t open, int32_t close,
                         int32_t delim_read, int32_t flags, text_state* st) {
  if (buf && size > 0) buf[0] = '\0';
  const char o = static_cast<char>(open);
  const int32_t r = probe_string(src, &o, 1, delim_read, st);
  if (r != 1) return r;
  const char c = static_cast<char>(close);
  // Blanks behind the opening character belong to the string, so the skip flag is removed.
  return read_text_string_ext(src, buf, size, &c, 1, flags & ~TX_SKIP_OUTSIDE_SET, st);
}

// ---- Keyword scripts -------------------------------------------------------------

int32_t tscript_rdstr(text_source* src, char* buf, int32_t size, int32_t delim_read, text_state* st,
                      void* keep) {
  // keep serves only as a yes or no: non-null keeps escapes as written.
  return read_text_string(src, buf, size, '"', '"', delim_read, keep ? TX_KEEP_ESCAPES : 0, st);
}

namespace {

int32_t CompareCmd(const void* elem, const void* key) {
  const char* name = static_cast<const tscript_cmd*>(elem)->name;
  // The binary search needs the table sorted by name without regard to case; an entry without a
  // name compares as smaller than the key.
  return name ? strcasecmp(name, static_cast<const char*>(key)) : -1;
}

}  // namespace

int32_t tscript_exec_cmd(text_source* src, text_state* st, const tscript_cmd* table, int32_t count,
                         char* name, int32_t name_size, char* out, int32_t out_size, void* user) {
  if (!SourceOk(src) || !table || count < 0 || !name || name_size <= 0) return -1;
  text_state* s = st ? st : DefaultState();
  const int32_t r = read_text(src, "=\n\r\t ", name, name_size, 0, st);
  // The end of the input before a name gives 0; input that breaks off later gives -1.
  if (r == 0 && name[0] == '\0') return 0;
  if (r < 0 || name[0] == '\0') return -1;
  int32_t delim = r == 1 ? s->delimiter : 0;
  // The = may follow blanks or be absent: size="10", size = "10" and size "10" are read alike.
  if (delim != '=') {
    delim = 0;
    const int32_t o = observe_text(src, nullptr, st);
    if (o < 0) return -1;
    if (o == 1 && s->delimiter == '=') {
      if (TakeOne(src, s) != 1) return -1;
      delim = '=';
    }
  }
  const auto* cmd = static_cast<const tscript_cmd*>(
      binsearch(table, count, sizeof(tscript_cmd), name, CompareCmd, nullptr));
  if (!cmd || !cmd->handler) return -1;
  // The name is needed for the output after the value has taken its buffer.
  const size_t nameLen = strlen(name);
  char* nameCopy = nullptr;
  if (out) {
    nameCopy = static_cast<char*>(malloc(nameLen + 1));
    if (!nameCopy) return -1;
    memcpy(nameCopy, name, nameLen + 1);
  }
  // The value replaces the name in the same buffer, so name_size limits both. When out is given,
  // escapes are kept so that the copy written there can be read back.
  const int32_t v = tscript_rdstr(src, name, name_size, delim, st, out ? name : nullptr);
  if (v != 1) {
    free(nameCopy);
    return -1;
  }
  if (out) {
    // out must already hold terminated text, because the entry goes behind it. If there is no
    // room, nothing is written and the handler is not called.
    const size_t have = out_size > 0 ? strnlen(out, static_cast<size_t>(out_size)) : 0;
    const size_t valueLen = static_cast<size_t>(s->token_len);
    // For size and 10 this is 4 + 1 + 1 + 2 + 1 = 9 characters; the check below adds one for the
    // terminator.
    const size_t need = nameLen + 1 + 1 + valueLen + 1;
    if (out_size <= 0 || have >= static_cast<size_t>(out_size) ||
        static_cast<size_t>(out_size) - have < need + 1) {
      free(nameCopy);
      return -4;
    }
    char* p = out + have;
    memcpy(p, nameCopy, nameLen);
    p += nameLen;
    *p++ = '=';
    *p++ = '"';
    memcpy(p, name, valueLen);
    p += valueLen;
    *p++ = '"';
    *p = '\0';
    free(nameCopy);
  }
  // The handler finds the value in name, while the command's own name is in cmd.
  return cmd->handler(cmd, src, st, name, name_size, out, out_size, user);
}
