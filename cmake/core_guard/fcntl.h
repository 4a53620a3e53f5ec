// Stands for the system header of this name in core/ (cmake/tool.cmake): core code makes no
// system call, so the include belongs in the tool's platform/ layer.
#error "core/ includes no system header"
