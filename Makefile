# Thin front over CMake presets and the scripts.
.PHONY: start test build release package bench fuzz pages clean

start:
	./scripts/start
test:
	./scripts/test
build:
	cmake --preset debug && cmake --build --preset debug
release:
	cmake --preset release && cmake --build --preset release
# The Debian package, from the release build: build/release/tickwell_<version>_<arch>.deb
package:
	./scripts/bootstrap
	./scripts/build-pages
	cmake --preset release
	cmake --build --preset release --target package
bench:
	./scripts/bootstrap
	cmake --preset bench && cmake --build --preset bench
fuzz:
	cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_read_app_data
pages:
	cd web && npm run build
clean:
	rm -rf build dist
