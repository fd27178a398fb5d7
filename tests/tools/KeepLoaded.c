// Preloaded into the editor of the sanitized build by the window tests: a library that is
// let go stays mapped, so that the leak check at exit still reads the names of the system
// libraries (the OpenGL driver, which is unloaded as the window closes) in its stacks, and
// still finds what their globals hold.
int dlclose(void* handle);

int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
