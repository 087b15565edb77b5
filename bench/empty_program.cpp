// The start-up floor for golden_live: nothing but process start and exit, linked with the same
// libraries.
int main() {
    return 0;
}
