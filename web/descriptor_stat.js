// fstat for the page's file system. Emscripten's own looks a descriptor's file up again by the
// path it was opened with, which an unlinked file (the memory file of an open archive member)
// no longer has; this one asks the open file itself.
mergeInto(LibraryManager.library, {
  __syscall_fstat64__deps: ["$SYSCALLS", "$FS"],
  __syscall_fstat64: function (fd, buf) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      var node = stream.node;
      return SYSCALLS.doStat(function () { return node.node_ops.getattr(node); }, stream.path, buf);
    } catch (e) {
      if (typeof FS === "undefined" || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },
});
