-- The sample album of a new album folder: one subject for each of the two sample files the
-- installer lays into the folders "Sample1" and "Sample2", so that the first start shows
-- something at once. Run on the freshly made album database, before it is put in place.

INSERT INTO PathID (PathID, AlbumPath) VALUES (1, 'Sample1/');
INSERT INTO PathID (PathID, AlbumPath) VALUES (2, 'Sample2/');

INSERT INTO AlbumID (AlbumID, AlbumName) VALUES (1, 'Samples');

INSERT INTO AlbumSubjectID (AlbumID, SubjectID, AlbumName, SubjectName, DefaultPathID)
    VALUES (1, 1, 'Samples', 'Mountains in Winter', 1);
INSERT INTO AlbumSubjectID (AlbumID, SubjectID, AlbumName, SubjectName, DefaultPathID)
    VALUES (1, 2, 'Samples', 'Windsurfing', 2);

INSERT INTO Photo (PhotoID, AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, PicDesc, Link_AdrID, SeqNo)
    VALUES (1, 1, 1, 'Winter2.jpg', '2026-01-10', '10:00:00', 1, 'Snow on the mountains', 0, 1);
INSERT INTO Photo (PhotoID, AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, PicDesc, Link_AdrID, SeqNo)
    VALUES (2, 1, 2, 'WINDSURF.AVI', '2026-07-18', '15:30:00', 2, 'A windsurfer on the lake', 0, 2);

-- The two rows took the first two sequence numbers.
UPDATE IDs SET NextID = 3 WHERE KeyName = 'Next_Seq_No';
