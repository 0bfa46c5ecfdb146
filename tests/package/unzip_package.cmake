# Unzips the Windows package into a fresh folder, as a person unzips it into
# the game's folder: cmake -DZIP=<package.zip> -DINTO=<folder> -P unzip_package.cmake
file(REMOVE_RECURSE ${INTO})
file(MAKE_DIRECTORY ${INTO})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${INTO})
