#include <cstdio>

int main() {
    std::puts("benchdemo: noch nicht verfügbar.");
    return 0;
}
